/*
 * Checks how opening an application finds one that already runs. Each bundle has a local socket
 * path in the folder named by XDG_RUNTIME_DIR; opening the bundle sends an activation message to
 * whoever listens there, and starts the bundle if nobody does. The variable belongs to the whole
 * process, so each test first points it at its own temporary folder.
 */
#include "platform/core/ApplicationInstance.h"
#include "platform/ui/Workspace.h"
#include "tests/support/TestBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// All bundles made here share one identifier, so two of them differ only by their place. When run,
// the script leaves a file called "started" in the folder, which shows that it was launched.
QString makeBundle(const QString& folder, const QString& name)
{
    return qmotest::makeScriptBundle(folder, name, QStringLiteral("com.example.open/test"),
                                     QStringLiteral("started"));
}

} // namespace

TEST(ApplicationInstance, TheSocketIsPerBundlePlaceInTheRuntimeFolder)
{
    QTemporaryDir folder;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    const Bundle first(makeBundle(folder.path(), QStringLiteral("A.app")));
    const Bundle second(makeBundle(folder.path(), QStringLiteral("B.app")));
    const std::optional<QString> path = ApplicationInstance::socketPath(first);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(*path).path(), folder.path());
    // The slash in the identifier becomes an underscore; kept, it would name a subfolder.
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("com.example.open_test.")));
    // A trailing slash names the same bundle and so must give the same socket, or a running
    // application would be missed.
    EXPECT_EQ(ApplicationInstance::socketPath(Bundle(first.bundlePath() + QStringLiteral("/"))), path);
    EXPECT_NE(ApplicationInstance::socketPath(second), path);
    qunsetenv("XDG_RUNTIME_DIR");
    // Without the variable there is no path at all, rather than one in some other folder.
    EXPECT_FALSE(ApplicationInstance::socketPath(first).has_value());

    // A runtime folder others may enter, or a link to a private one, is not trusted.
    const QString link = folder.filePath(QStringLiteral("runtime-link"));
    // Leads to the very folder accepted above, so being a link is the only reason to refuse it.
    ASSERT_TRUE(QFile::link(folder.path(), link));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(link));
    EXPECT_FALSE(ApplicationInstance::socketPath(first).has_value());
    const QString open = folder.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    // Set explicitly, because what mkdir grants depends on the umask.
    ASSERT_TRUE(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    EXPECT_FALSE(ApplicationInstance::socketPath(first).has_value());
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(Workspace, OpeningARunningApplicationActivatesItAndOtherwiseStartsIt)
{
    QTemporaryDir folder;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    const QString bundle = makeBundle(folder.path(), QStringLiteral("A.app"));
    const QString started = folder.filePath(QStringLiteral("started"));
    {
        // Stands in for the running application. Leaving the block destroys it and closes the
        // socket, so the same call below finds nobody listening.
        QLocalServer running;
        ASSERT_TRUE(running.listen(*ApplicationInstance::socketPath(Bundle(bundle))));
        QByteArray received;
        QObject::connect(&running, &QLocalServer::newConnection, [&] {
            QLocalSocket* connection = running.nextPendingConnection();
            // The message may arrive in pieces, so they are collected and compared as a whole.
            QObject::connect(connection, &QLocalSocket::readyRead,
                             [&, connection] { received += connection->readAll(); });
        });
        ASSERT_TRUE(Workspace::openApplication(bundle).ok());
        // Waiting this way runs the event loop, without which neither the connection nor its data
        // would be delivered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return received == ApplicationInstance::activationMessage(); }));
        EXPECT_FALSE(QFileInfo::exists(started));
    }
    ASSERT_TRUE(Workspace::openApplication(bundle).ok());
    // The script runs in a process of its own, so its file may appear only some time after the
    // call returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(started); }));
    EXPECT_FALSE(Workspace::openApplication(folder.filePath(QStringLiteral("Missing.app"))).ok());
}
