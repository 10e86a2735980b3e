/*
 * Checks how Bundle finds an application folder from a path, reads its information file and looks
 * up resources inside it. Three tests build small folders in temporary directories that vanish
 * with the test, while the last one reads the application in the build tree. Loading problems
 * surface through infoDictionaryError(), and the plain accessors then answer with nothing, so the
 * tests look at both sides.
 */
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Creates the parent folders first, since opening a QFile for writing doesn't make them. A failed
// assertion here marks the test as failed but returns only from this helper, so the caller carries
// on.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

TEST(Bundle, ReadsTheInformationAndResourcesOfAnApplicationFolder)
{
    QTemporaryDir directory;
    const QString root = directory.filePath(QStringLiteral("Some App.app"));
    const QVariantMap info{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.some")},
                           {QStringLiteral("CFBundleName"), QStringLiteral("Some App")},
                           {QStringLiteral("CFBundleVersion"), QStringLiteral("120")},
                           {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2")},
                           {QStringLiteral("CFBundleExecutable"), QStringLiteral("some-app")},
                           {QStringLiteral("CFBundleDisplayName"), 7}};
    // Only the folder is made, never the some-app file, so both the lookup by containing() and
    // executablePath() have to work from paths alone.
    QDir().mkpath(root + QStringLiteral("/Contents/MacOS"));
    ASSERT_TRUE(PropertyList::writeFile(info, root + QStringLiteral("/Contents/Info.plist")).ok());
    writeFile(root + QStringLiteral("/Contents/Resources/Defaults.plist"), "<plist><dict/></plist>");
    writeFile(root + QStringLiteral("/Contents/Resources/sounds/beep.wav"), "RIFF");

    const Bundle bundle = Bundle::containing(root + QStringLiteral("/Contents/MacOS/some-app"));
    EXPECT_EQ(bundle.bundlePath(), root);
    EXPECT_FALSE(bundle.infoDictionaryError().has_value());
    EXPECT_EQ(bundle.bundleIdentifier(), QStringLiteral("org.example.some"));
    EXPECT_EQ(bundle.name(), QStringLiteral("Some App"));
    EXPECT_EQ(bundle.version(), QStringLiteral("120"));
    EXPECT_EQ(bundle.shortVersionString(), QStringLiteral("1.2"));
    EXPECT_EQ(bundle.displayName(), std::nullopt) << "a value that is not text counts as missing";
    // The raw lookup still returns the number that displayName() leaves out.
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")), QVariant(qint64(7)));
    EXPECT_EQ(bundle.executablePath(), root + QStringLiteral("/Contents/MacOS/some-app"));

    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Defaults"), QStringLiteral("plist")),
              root + QStringLiteral("/Contents/Resources/Defaults.plist"));
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("beep"), QStringLiteral("wav"), QStringLiteral("sounds")),
              root + QStringLiteral("/Contents/Resources/sounds/beep.wav"));
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Missing"), QStringLiteral("plist")), std::nullopt);
    // Contents/Info.plist does exist one level above Resources, so a plain path join would find
    // it; a subfolder that climbs out must give nothing.
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Info"), QStringLiteral("plist"), QStringLiteral("..")),
              std::nullopt);
}

TEST(Bundle, AnUnreadableOrWrongInformationFileReadsAsEmpty)
{
    // The first text is malformed, with an unclosed dict and a key without a value; the second
    // parses, but its root is an array instead of a dictionary. Both end in the same error code.
    const QList<QByteArray> contents{"<plist><dict><key>x</key></plist>", "<plist><array/></plist>"};
    for (const QByteArray& content : contents) {
        QTemporaryDir directory;
        writeFile(directory.filePath(QStringLiteral("Contents/Info.plist")), content);
        const Bundle bundle(directory.path());
        EXPECT_TRUE(bundle.infoDictionary().isEmpty());
        ASSERT_TRUE(bundle.infoDictionaryError().has_value());
        EXPECT_EQ(bundle.infoDictionaryError()->code(), 3840);
        EXPECT_EQ(bundle.version(), std::nullopt);
        EXPECT_EQ(bundle.executablePath(), std::nullopt);
    }
    QTemporaryDir empty;
    // With no information file at all the code is 260 rather than 3840.
    EXPECT_EQ(Bundle(empty.path()).infoDictionaryError()->code(), 260);
}

TEST(Bundle, AFlatFolderAndAToolOutsideABundle)
{
    QTemporaryDir directory;
    // Info.plist lies directly in the folder, without Contents, so Resources is expected directly
    // below the folder as well.
    writeFile(directory.filePath(QStringLiteral("Info.plist")),
              "<plist><dict><key>CFBundleName</key><string>Flat</string></dict></plist>");
    const Bundle bundle = Bundle::containing(directory.filePath(QStringLiteral("tool")));
    EXPECT_EQ(bundle.bundlePath(), QDir(directory.path()).absolutePath());
    EXPECT_EQ(bundle.name(), QStringLiteral("Flat"));
    EXPECT_EQ(bundle.resourcePath(), directory.filePath(QStringLiteral("Resources")));
    // The test program has no application folder around it, so its own directory stands in as the
    // bundle path.
    EXPECT_EQ(Bundle::main().bundlePath(), QCoreApplication::applicationDirPath());
}

TEST(Bundle, TheBuildTreeApplicationCarriesItsInformation)
{
    // QMO_BUILD_DIR is joined to the literal at compile time, so the application must already be
    // built in that tree.
    const Bundle bundle(QStringLiteral(QMO_BUILD_DIR "/Quillmote Orvanta.app"));
    // The streamed text is evaluated only when the assertion fails, which is just when there is an
    // error to dereference.
    ASSERT_FALSE(bundle.infoDictionaryError().has_value())
        << bundle.infoDictionaryError()->localizedDescription().toStdString();
    EXPECT_EQ(bundle.bundleIdentifier(), QStringLiteral("com.tobrenix.quillmote"));
    EXPECT_EQ(bundle.name(), QStringLiteral("Quillmote Orvanta"));
    EXPECT_TRUE(bundle.version().has_value());
    EXPECT_TRUE(bundle.shortVersionString().has_value());
    EXPECT_TRUE(bundle.infoString(QStringLiteral("LoopbackVersion")).has_value());
    EXPECT_TRUE(QFile::exists(bundle.frameworksPath() + QStringLiteral("/libPlatformCore.so")));
}
