#include "tests/support/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Launcher = QStringLiteral(QMO_BUILD_DIR "/lib/Resources/ZQUpdateLauncher");

// A bundle whose executable writes "opened" beside the bundle.
QString makeBundle(const QString& folder)
{
    const QString bundle = folder + QStringLiteral("/Quill.app");
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>CFBundleIdentifier</key><string>com.tobrenix.launchertest</string>"
                "<key>CFBundleExecutable</key><string>quill</string></dict></plist>\n");
    plist.close();
    QFile script(bundle + QStringLiteral("/Contents/MacOS/quill"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/../../../opened\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bundle;
}

int runLauncher(const QStringList& arguments)
{
    QProcess launcher;
    launcher.start(Launcher, arguments);
    EXPECT_TRUE(launcher.waitForFinished(30000));
    return launcher.exitCode();
}

QString stateOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("State:"))
            return QString::fromLatin1(line.mid(6).trimmed().left(1));
    return {};
}

} // namespace

TEST(Launcher, AWrongCommandLineEndsWithStatusOneAndOpensNothing)
{
    QTemporaryDir folder;
    const QString bundle = makeBundle(folder.path());
    EXPECT_EQ(runLauncher({QStringLiteral("1"), bundle}), 1);
    EXPECT_EQ(runLauncher({QStringLiteral("1"), bundle, QString(), QString()}), 1);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("opened"))));
}

TEST(Launcher, APidThatIsNotTheParentsOpensAtOnce)
{
    QTemporaryDir folder;
    const QString bundle = makeBundle(folder.path());
    EXPECT_EQ(runLauncher({QStringLiteral("999999"), bundle, QStringLiteral("Debug")}), 0);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(folder.filePath(QStringLiteral("opened"))); }));
}

TEST(Launcher, WaitsForItsParentToEnd)
{
    QTemporaryDir folder;
    const QString bundle = makeBundle(folder.path());
    // The parent starts the launcher with its own pid, says the launcher's pid and lives until its
    // input closes.
    QProcess parent;
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$$\" \"$1\" debug & echo $!; read line"),
                  Launcher, bundle});
    ASSERT_TRUE(parent.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return parent.canReadLine(); }));
    const qint64 launcher = parent.readLine().trimmed().toLongLong();
    ASSERT_GT(launcher, 0);
    // Asleep in its wait: nothing is opened while the parent lives.
    ASSERT_TRUE(waitUntil([&] { return stateOf(launcher) == u"S"; }));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("opened"))));
    parent.closeWriteChannel();
    ASSERT_TRUE(parent.waitForFinished());
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(folder.filePath(QStringLiteral("opened"))); }));
}
