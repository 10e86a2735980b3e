/*
 * Runs the two built helper programs as real child processes and judges them by exit code, process
 * state and the files they leave. Each waiting test holds another process alive, sees the helper
 * asleep with nothing done yet, ends that process and then looks for the result. Results of a
 * launched bundle are polled for, because the bundle's script runs in a process of its own.
 */
#include "tests/support/MainQueue.h"
#include "tests/support/TestBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Launcher = QStringLiteral(QMO_BUILD_DIR "/lib/Resources/ZQUpdateLauncher");
const QString ImageCleaner = QStringLiteral(QMO_BUILD_DIR "/lib/Resources/ZQUpdateImageCleaner");

// The bundle's script leaves a file named "opened" in the same folder, which is how the tests see
// that a launch took place.
QString makeBundle(const QString& folder)
{
    return qmotest::makeScriptBundle(folder, QStringLiteral("Quill.app"),
                                     QStringLiteral("com.tobrenix.launchertest"), QStringLiteral("opened"));
}

// A launcher still running after 30 seconds is recorded as a failure without ending the test, so
// the returned code means something only when that check passed.
int runLauncher(const QStringList& arguments)
{
    QProcess launcher;
    launcher.start(Launcher, arguments);
    EXPECT_TRUE(launcher.waitForFinished(30000));
    return launcher.exitCode();
}

// Takes the first letter after "State:" in the process's status file: "State:\tS (sleeping)"
// becomes "S". A process that is gone gives an empty string, so polling for "S" simply goes on.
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
    // Two arguments here and four below, one on either side of the three that the launcher
    // accepts.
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
    // After -c and the script, the shell takes the next argument as $0 and the one after as $1, so
    // paths need no quoting. $$ is the shell's own pid, which makes it the launcher's real parent.
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$$\" \"$1\" debug & echo $!; read line"),
                  Launcher, bundle});
    ASSERT_TRUE(parent.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return parent.canReadLine(); }));
    const qint64 launcher = parent.readLine().trimmed().toLongLong();
    // Text that is not a number converts to 0, so this also catches unexpected output from the
    // shell.
    ASSERT_GT(launcher, 0);
    // Asleep in its wait: nothing is opened while the parent lives.
    ASSERT_TRUE(waitUntil([&] { return stateOf(launcher) == u"S"; }));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("opened"))));
    // The shell's read meets the end of its input, the shell exits, and the launcher's wait is
    // over.
    parent.closeWriteChannel();
    ASSERT_TRUE(parent.waitForFinished());
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(folder.filePath(QStringLiteral("opened"))); }));
}

// The disk image's clean-up waits for the moved application's process (by pidfd: asleep, not polling),
// then detaches the image through udisksctl with plain arguments and moves the image file to the trash.
// udisksctl is a stand-in here: the machine has no loop devices to detach.
TEST(ImageCleaner, WaitsForTheProcessThenDetachesAndTrashesTheImage)
{
    QTemporaryDir folder;
    const QString bin = folder.filePath(QStringLiteral("bin"));
    const QString calls = folder.filePath(QStringLiteral("udisksctl-calls"));
    QDir().mkpath(bin);
    QDir().mkpath(folder.filePath(QStringLiteral("data")));
    QFile udisks(bin + QStringLiteral("/udisksctl"));
    ASSERT_TRUE(udisks.open(QIODevice::WriteOnly));
    // Each call appends its arguments as one line, so the log keeps the order of the calls as
    // well.
    udisks.write("#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(calls) + "'\n");
    udisks.close();
    udisks.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    // The semicolon and spaces would split this name if it ever passed through a shell; the whole
    // name must turn up again in the trash.
    const QString image = folder.filePath(QStringLiteral("Downloads/Quill; rm -rf ~.img"));
    QDir().mkpath(QFileInfo(image).path());
    QFile imageFile(image);
    ASSERT_TRUE(imageFile.open(QIODevice::WriteOnly));
    imageFile.close();

    QProcess application;
    application.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(application.waitForStarted());
    QProcess cleaner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder with the script comes first, so it is found before an installed udisksctl.
    environment.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    cleaner.setProcessEnvironment(environment);
    cleaner.start(ImageCleaner,
                  {QString::number(application.processId()), QStringLiteral("/dev/loop7"), image});
    ASSERT_TRUE(cleaner.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return stateOf(cleaner.processId()) == u"S"; }));
    EXPECT_FALSE(QFileInfo::exists(calls));
    EXPECT_TRUE(QFileInfo::exists(image));

    application.kill();
    ASSERT_TRUE(application.waitForFinished());
    ASSERT_TRUE(cleaner.waitForFinished(60000));
    EXPECT_EQ(cleaner.exitCode(), 0);
    QFile log(calls);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Unmounting has to come before the loop device is deleted, and both calls name the device
    // given as the second argument.
    EXPECT_EQ(log.readAll(), QByteArray("unmount --no-user-interaction -b /dev/loop7\n"
                                        "loop-delete --no-user-interaction -b /dev/loop7\n"));
    EXPECT_FALSE(QFileInfo::exists(image));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("data/Trash/files/Quill; rm -rf ~.img"))));
    EXPECT_TRUE(QFileInfo::exists(folder.path()));
}
