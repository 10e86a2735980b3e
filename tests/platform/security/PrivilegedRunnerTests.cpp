#include "platform/security/PrivilegedRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

QString makeHelper(const QString& path, mode_t mode)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho ready\n");
    file.close();
    chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

} // namespace

// Root-owned helpers exist only where root put them; the checks are seen on files this test makes
// (owned by whoever runs the tests) and on the system's own programs.
TEST(PrivilegedRunner, IsUnavailableUnlessTheHelperAndItsFoldersAreRootsAlone)
{
    QTemporaryDir folder;
    chmod(QFile::encodeName(folder.path()).constData(), 0755);
    const QString helper = makeHelper(folder.filePath(QStringLiteral("helper")), 0755);
    const QString writable = makeHelper(folder.filePath(QStringLiteral("writable")), 0777);
    ASSERT_TRUE(QFile::link(helper, folder.filePath(QStringLiteral("link"))));
    QDir().mkdir(folder.filePath(QStringLiteral("open")));
    chmod(QFile::encodeName(folder.filePath(QStringLiteral("open"))).constData(), 0777);
    const QString inOpenFolder = makeHelper(folder.filePath(QStringLiteral("open/helper")), 0755);

    const bool runAsRoot = geteuid() == 0;
    EXPECT_EQ(PrivilegedRunner::checkRootOwned(helper).ok(),
              runAsRoot && QFileInfo(QDir::tempPath()).ownerId() == 0 &&
                  !(QFileInfo(QDir::tempPath()).permissions() & QFile::WriteOther));
    EXPECT_FALSE(PrivilegedRunner::checkRootOwned(writable).ok());
    EXPECT_FALSE(PrivilegedRunner::checkRootOwned(folder.filePath(QStringLiteral("link"))).ok());
    EXPECT_FALSE(PrivilegedRunner::checkRootOwned(inOpenFolder).ok());
    EXPECT_FALSE(PrivilegedRunner::checkRootOwned(folder.filePath(QStringLiteral("missing"))).ok());
    EXPECT_FALSE(PrivilegedRunner::checkRootOwned(QStringLiteral("relative/helper")).ok());
    EXPECT_FALSE(PrivilegedRunner::checkRootOwned(QStringLiteral("/bin/sh")).ok() &&
                 QFileInfo(QStringLiteral("/bin")).isSymLink());
    EXPECT_TRUE(PrivilegedRunner::checkRootOwned(QStringLiteral("/usr/bin/env")).ok());

    // Without pkexec (or with a helper that fails the checks) nothing is started.
    PrivilegedRunner noPkexec(QStringLiteral("/usr/bin/env"), folder.filePath(QStringLiteral("pkexec")));
    EXPECT_FALSE(noPkexec.isAvailable());
    EXPECT_FALSE(noPkexec.launch({QStringLiteral("true")}).ok());
    PrivilegedRunner badHelper(writable, QStringLiteral("/usr/bin/env"));
    EXPECT_FALSE(badHelper.isAvailable());
    EXPECT_FALSE(badHelper.launch({}).ok());
}

// pkexec itself needs a polkit agent this machine lacks; /usr/bin/env stands in for it, so the runner's
// own part is real: argv only, the helper's "ready" line, a helper that ends without it.
TEST(PrivilegedRunner, WaitsForTheHelpersReadyLine)
{
    PrivilegedRunner ready(QStringLiteral("/usr/bin/echo"), QStringLiteral("/usr/bin/env"));
    if (!ready.isAvailable())
        GTEST_SKIP() << "/usr/bin/echo and /usr/bin/env are not root's alone here";
    EXPECT_TRUE(ready.launch({QStringLiteral("ready")}).ok());
    const Status refused = ready.launch({QStringLiteral("not ready; rm -rf /")});
    ASSERT_FALSE(refused.ok());
    PrivilegedRunner failing(QStringLiteral("/usr/bin/false"), QStringLiteral("/usr/bin/env"));
    EXPECT_FALSE(failing.launch({}).ok());
}

// run() waits for the helper's end and answers its exit status and what it wrote after "ready"; no
// "ready" is still a failure.
TEST(PrivilegedRunner, RunsTheHelperToItsEnd)
{
    PrivilegedRunner shell(QStringLiteral("/usr/bin/dash"), QStringLiteral("/usr/bin/env"));
    if (!shell.isAvailable())
        GTEST_SKIP() << "/usr/bin/dash and /usr/bin/env are not root's alone here";
    const Result<PrivilegedRunner::Finished> moved =
        shell.run({QStringLiteral("-c"), QStringLiteral("echo ready; echo done; exit 0")});
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved->exitStatus, 0);
    EXPECT_EQ(moved->output, QByteArray("done\n"));
    const Result<PrivilegedRunner::Finished> refused =
        shell.run({QStringLiteral("-c"), QStringLiteral("echo ready; exit 3")});
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused->exitStatus, 3);
    EXPECT_TRUE(refused->output.isEmpty());
    EXPECT_FALSE(shell.run({QStringLiteral("-c"), QStringLiteral("exit 126")}).ok());
    PrivilegedRunner missing(QStringLiteral("/usr/bin/env"), QStringLiteral("/nonexistent/pkexec"));
    EXPECT_FALSE(missing.run({}).ok());

    // A helper that writes without end is cut at the limit and still waited for.
    const Result<PrivilegedRunner::Finished> flood =
        shell.run({QStringLiteral("-c"), QStringLiteral("echo ready; head -c 1000000 /dev/zero; exit 4")});
    ASSERT_TRUE(flood.ok());
    EXPECT_EQ(flood->exitStatus, 4);
    EXPECT_EQ(flood->output.size(), PrivilegedRunner::OutputLimit);
}
