/*
 * Starts real system programs and checks what reaches them and what comes back. Environment and
 * working directory are set before launch, and the exit status is read after waitUntilExit. A
 * program that cannot be started fails in launch itself, with the POSIX error.
 */
#include "platform/core/Process.h"

#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace platform;

TEST(Process, ArgumentsReachTheChildUnchangedByAnyShell)
{
    QTemporaryDir directory;
    // A shell would split this at the semicolon and expand $(whoami); the file exists under this
    // exact name only if the argument was passed as it stands.
    const QString target = directory.filePath(QStringLiteral("out; rm -rf x $(whoami)"));
    Process process(QStringLiteral("/usr/bin/touch"), {target});
    ASSERT_TRUE(process.launch().ok());
    EXPECT_EQ(process.waitUntilExit(), 0);
    EXPECT_TRUE(QFile::exists(target));
}

TEST(Process, ReportsExitStatusEnvironmentAndDirectory)
{
    QTemporaryDir directory;
    // After -c and the script, sh takes the next argument as $0, so the directory is $1. Status 3
    // appears only if both tests hold; a failing one would give 1.
    Process process(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("test \"$X\" = 1 && test \"$PWD\" = \"$1\" && exit 3"),
                     QStringLiteral("sh"), directory.path()});
    process.setEnvironment({{QStringLiteral("X"), QStringLiteral("1")}});
    process.setWorkingDirectory(directory.path());
    ASSERT_TRUE(process.launch().ok());
    EXPECT_GT(process.processIdentifier(), 0);
    EXPECT_EQ(process.waitUntilExit(), 3);
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.terminationStatus(), 3);
}

TEST(Process, AFailedStartIsAnError)
{
    Process missing(QStringLiteral("/nonexistent/program"), {});
    const Status status = missing.launch();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().domain(), PosixErrorDomain);
    EXPECT_EQ(status.error().code(), ENOENT);
    EXPECT_TRUE(status.error().localizedDescription().contains(QStringLiteral("/nonexistent/program")));

    Process notExecutable(QStringLiteral("/etc/hostname"), {});
    EXPECT_FALSE(notExecutable.launch().ok());
}

TEST(Process, TerminateEndsARunningChild)
{
    Process sleeper(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.launch().ok());
    EXPECT_TRUE(sleeper.isRunning());
    EXPECT_FALSE(sleeper.launch().ok()) << "a process starts once";
    sleeper.terminate();
    // A child ended by a signal reports 128 plus the signal number, here 15 for SIGTERM, as shells
    // do.
    EXPECT_EQ(sleeper.waitUntilExit(), 128 + 15);
}
