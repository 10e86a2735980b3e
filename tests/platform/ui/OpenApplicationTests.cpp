#include "platform/core/ApplicationInstance.h"
#include "platform/ui/Workspace.h"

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

// A bundle whose executable writes "started" beside the bundle.
QString makeBundle(const QString& folder, const QString& name)
{
    const QString bundle = folder + u'/' + name;
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>CFBundleIdentifier</key><string>com.example.open/test</string>"
                "<key>CFBundleExecutable</key><string>run</string></dict></plist>\n");
    plist.close();
    QFile script(bundle + QStringLiteral("/Contents/MacOS/run"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/../../../started\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bundle;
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
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("com.example.open_test.")));
    EXPECT_EQ(ApplicationInstance::socketPath(Bundle(first.bundlePath() + QStringLiteral("/"))), path);
    EXPECT_NE(ApplicationInstance::socketPath(second), path);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(ApplicationInstance::socketPath(first).has_value());
}

TEST(Workspace, OpeningARunningApplicationActivatesItAndOtherwiseStartsIt)
{
    QTemporaryDir folder;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    const QString bundle = makeBundle(folder.path(), QStringLiteral("A.app"));
    const QString started = folder.filePath(QStringLiteral("started"));
    {
        QLocalServer running;
        ASSERT_TRUE(running.listen(*ApplicationInstance::socketPath(Bundle(bundle))));
        QByteArray received;
        QObject::connect(&running, &QLocalServer::newConnection, [&] {
            QLocalSocket* connection = running.nextPendingConnection();
            QObject::connect(connection, &QLocalSocket::readyRead,
                             [&, connection] { received += connection->readAll(); });
        });
        ASSERT_TRUE(Workspace::openApplication(bundle).ok());
        EXPECT_TRUE(QTest::qWaitFor([&] { return received == ApplicationInstance::activationMessage(); }));
        EXPECT_FALSE(QFileInfo::exists(started));
    }
    ASSERT_TRUE(Workspace::openApplication(bundle).ok());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(started); }));
    EXPECT_FALSE(Workspace::openApplication(folder.filePath(QStringLiteral("Missing.app"))).ok());
}
