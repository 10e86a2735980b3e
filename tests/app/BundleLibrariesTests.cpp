// A copy of the bundle, as the mover or an update leaves it elsewhere, loads every library of ours from
// inside itself: one that reached back into the build tree would not start once that tree is gone, and
// an update's programs would run on the old libraries.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QString bundlePath = QStringLiteral(QMO_BUILD_DIR "/Quillmote Orvanta.app");

bool isElf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray::fromHex("7f454c46");
}

QStringList elfFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString path = it.next(); isElf(path))
            files << path;
    return files;
}

// The loader's answer for each library the file needs: "name => path", or "name => not found".
std::optional<QString> resolvedLibraries(const QString& file)
{
    QProcess ldd;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LD_LIBRARY_PATH");
    ldd.setProcessEnvironment(environment);
    ldd.setProcessChannelMode(QProcess::MergedChannels);
    ldd.start(QStringLiteral("ldd"), {file});
    if (!ldd.waitForFinished(60'000) || ldd.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return QString::fromLocal8Bit(ldd.readAll());
}

TEST(Bundle, ACopyLoadsItsOwnLibrariesOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath("Quillmote Orvanta.app");
    QProcess cp;
    cp.start(QStringLiteral("cp"), {"-a", bundlePath, copy});
    ASSERT_TRUE(cp.waitForFinished(60'000) && cp.exitCode() == 0);

    const QStringList files = elfFiles(copy);
    // The executable, the libraries, the installer's own bundle and the programs among the resources.
    ASSERT_GE(files.size(), 20) << files.join('\n').toStdString();
    for (const QString& file : files) {
        const std::optional<QString> resolved = resolvedLibraries(file);
        ASSERT_TRUE(resolved) << "ldd did not finish on " << file.toStdString();
        const QString& libraries = *resolved;
        EXPECT_FALSE(libraries.contains(QStringLiteral("not found"))) << file.toStdString() << "\n"
                                                                      << libraries.toStdString();
        EXPECT_FALSE(libraries.contains(QStringLiteral(QMO_BUILD_DIR))) << file.toStdString() << "\n"
                                                                        << libraries.toStdString();
    }
    EXPECT_TRUE(resolvedLibraries(copy + "/Contents/MacOS/quillmote-orvanta")
                    .value_or(QString())
                    .contains(copy + "/Contents/MacOS/../Frameworks/libQuillmoteApp.so"));
}

} // namespace
