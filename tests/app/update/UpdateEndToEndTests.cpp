// The whole road against the local HTTPS server: the application's check sees an update, the update
// downloads in the background, "Install & Relaunch" unpacks and checks it, and the installer program
// replaces the application in a temporary Applications folder and starts the new version.
#include "app/update/QMUpdateController.h"
#include "app/update/QMUpdaterDefaults.h"
#include "platform/core/Process.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/security/CodeSigner.h"
#include "platform/security/SigningKey.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/UrlOpener.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/MainQueue.h"
#include "update/ZQUpdateHost.h"
#include "update/ZQUpdatePreferenceKeys.h"
#include "update/ZQUpdater.h"
#include "update/feed/ZQUpdate.h"
#include "update/install/ZQUpdateInstallerClient.h"
#include "update/ui/ZQUpdateAppTermination.h"
#include "update/ui/ZQUpdateAppUpdateAdapter.h"
#include "update/ui/ZQUpdatePanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Answers each alert with 1000 at once. Title and explanation are kept together because the
// assertions below print them as the reason for a failure.
struct Alerts : platform::AlertPresenter {
    QStringList messages;
    void beginSheetModal(const platform::Alert& alert, QWidget*, std::function<void(int)> completion) override
    {
        messages.append(alert.messageText() + " " + alert.informativeText());
        if (completion)
            completion(1000);
    }
};

struct Opener : platform::UrlOpener {
    platform::Status openURL(const QUrl&) override { return {}; }
};

struct Termination : ZQUpdateAppTermination {
    void askToTerminate(std::function<void(bool)> reply) override { reply(true); }
    void terminate() override {}
};

// A file that cannot be opened reads as empty, which lets the test poll for a file that does not
// exist yet.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A signed application of the given build whose executable notes, beside the bundle, that it ran.
QString makeSignedApp(const QString& folder, const QString& build, const platform::SigningKey& key)
{
    const QString bundle = folder + "/Quillmote Orvanta.app";
    // The checks in this helper use EXPECT because gtest's ASSERT macros return without a value
    // and so need a void function.
    EXPECT_TRUE(QDir().mkpath(bundle + "/Contents/MacOS"));
    EXPECT_TRUE(platform::PropertyList::writeFile(
                    QVariantMap{{"CFBundleName", "Quillmote Orvanta"},
                                {"CFBundleIdentifier", "com.tobrenix.quillmote"},
                                {"CFBundleExecutable", "quillmote-orvanta"},
                                {"CFBundleVersion", build},
                                {"CFBundleShortVersionString", build == "100" ? "1.0" : "2.0"}},
                    bundle + "/Contents/Info.plist")
                    .ok());
    QFile executable(bundle + "/Contents/MacOS/quillmote-orvanta");
    EXPECT_TRUE(executable.open(QIODevice::WriteOnly));
    // From Contents/MacOS three steps up lead to the folder that holds the bundle. Build 200
    // started from Applications therefore writes "200" and a newline to Applications/launched.
    executable.write("#!/bin/sh\ncd \"$(dirname \"$0\")/../../..\" && echo " + build.toUtf8() +
                     " > launched\n");
    // Closing flushes the script to disk. Signing comes last, once the property list, script and
    // permissions are final, since a later change to the content would no longer match the
    // signature.
    executable.close();
    executable.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(platform::CodeSigner::signBundle(bundle, key).ok());
    return bundle;
}

ZQUpdatePanel* visiblePanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<ZQUpdatePanel*>(widget); panel && panel->isVisible())
            return panel;
    return nullptr;
}

TEST(UpdateEndToEnd, SeesDownloadsAndInstallsIntoTheApplicationsFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("data"))); // the installer trashes the old version there
    // Environment variables pass to child processes, so they are set before any child is started
    // and keep its files inside the temporary home.
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath("state").toUtf8()); // the installer writes its log there
    platform::UserDefaults::standard()->setFilePath(home.filePath("defaults.conf"));
    QVariantMap registered;
    addUpdaterDefaults(registered);
    // Placed after addUpdaterDefaults, which would turn checks on again. Automatic downloads keep
    // their registered true, and the test relies on that: it never asks for the download itself.
    registered.insert(ZQUpdatePrefAutomaticallyChecksForUpdatesKey, false);
    registered.insert(ZQUpdatePrefSendsSystemProfileKey, false);
    platform::UserDefaults::standard()->registerDefaults(registered);
    ZQUpdateHost::host().setVersion("100");

    platform::Result<platform::SigningKey> key = platform::SigningKey::generate();
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(QDir().mkpath(home.filePath("Applications")));
    // Both builds are signed with the same key, so the update comes from the same signer as the
    // installed application.
    const QString installed = makeSignedApp(home.filePath("Applications"), "100", *key);
    ASSERT_TRUE(QDir().mkpath(home.filePath("release")));
    makeSignedApp(home.filePath("release"), "200", *key);
    // With -C the archive's paths begin at the bundle's name and carry nothing of the temporary
    // folder.
    platform::Process tar("/bin/tar", {"-czf", home.filePath("update.tar.gz"), "-C", home.filePath("release"),
                                       "Quillmote Orvanta.app"});
    ASSERT_TRUE(tar.launch().ok());
    // The archive is read into memory further down, so tar has to be finished first.
    ASSERT_EQ(tar.waitUntilExit(), 0);

    qmotest::HttpsTestServer server;
    ASSERT_TRUE(server.start());
    platform::HttpClient::shared().setConfiguration({{server.certificate()}, true});
    const QByteArray archive = readAll(home.filePath("update.tar.gz"));
    // The item's address comes from the running server, and toEncoded keeps the space as %20, so
    // it is valid inside the JSON. Build 200 is newer than the installed 100.
    const QByteArray feed = R"({"release": [{"build": "200", "version": "2.0", "downloadURL": ")" +
                            server.url("/Quillmote%20Orvanta.tgz").toEncoded() + R"("}]})";
    // Two kinds of request arrive: the feed's, whose target begins with /updates/, and the
    // archive's, which falls through to the second reply.
    server.setHandler([&](const qmotest::HttpsTestServer::Request& request) {
        if (request.target.startsWith("/updates/"))
            return std::optional(qmotest::HttpsTestServer::Reply{200, "application/json", feed, {}});
        return std::optional(qmotest::HttpsTestServer::Reply{200, "application/gzip", archive, {}});
    });
    ZQUpdater::sharedUpdater().setFeedURL(server.url("/updates/quillmote-orvanta"));

    // The running application is the one in the Applications folder; a child stands in for its process,
    // since this test process does not end.
    const auto host = std::make_shared<const ZQUpdateHost>(platform::Bundle(installed));
    // The child sleeps longer than the 90 seconds allowed for the relaunch, so it is still alive
    // when the installer takes over and ends when the test says so.
    platform::Process standIn("/bin/sleep", {"300"});
    ASSERT_TRUE(standIn.launch().ok());
    ZQUpdateInstallerClient client;
    client.setProcessIdentifier(standIn.processIdentifier());
    bool handedOver = false;
    // Sets a flag where an application would quit, so the test process survives the handover and
    // can watch the installer's work.
    client.setTerminationHandler([&] { handedOver = true; });
    Alerts alerts;
    Opener opener;
    Termination termination;
    QMUpdateController::Environment environment;
    environment.alerts = &alerts;
    environment.opener = &opener;
    environment.termination = &termination;
    environment.host = host.get();
    environment.userCheckResultDelay = 1ms;
    // The update gets its host, installer client and alerts before the adapter wraps it. The host
    // is the bundle in the temporary Applications folder, which is what the installer must
    // replace.
    environment.makeUpdate = [&](const std::shared_ptr<ZQUpdate>& update) {
        update->setHost(host);
        update->setInstallerClient(&client);
        update->setAlertPresenter(&alerts);
        return ZQUpdateAppUpdateAdapter::make(update);
    };
    const std::shared_ptr<QMUpdateController> controller = QMUpdateController::create(environment);

    controller->checkForUpdate(true);
    ASSERT_TRUE(waitUntil([] { return visiblePanel() != nullptr; }))
        << alerts.messages.join("\n").toStdString();
    ZQUpdatePanel* panel = visiblePanel();
    // Nothing was clicked: the download starts from the check. The best update can be used without
    // a null test because the panel shown above displays it.
    ASSERT_TRUE(waitUntil([&] { return controller->bestUpdate()->isDownloaded(); }))
        << alerts.messages.join("\n").toStdString();
    // Read as the button shows it: "&&" is one "&", not a mnemonic mark.
    EXPECT_EQ(QAction(panel->installButton()->text()).iconText(), "Install & Relaunch");
    panel->installButton()->click();
    // Waits for either outcome, so an error ends the wait at once and its text is printed by the
    // next assertion instead of a bare timeout.
    ASSERT_TRUE(waitUntil([&] { return handedOver || !alerts.messages.isEmpty(); }));
    ASSERT_TRUE(handedOver) << alerts.messages.join("\n").toStdString();

    standIn.terminate(); // the application ends: the installer goes on
    // Waiting also reaps the child. An ended but unreaped process keeps its identifier and would
    // still look alive to a program watching for it.
    standIn.waitUntilExit();
    // The content is compared whole: the old build would write 100, and a missing file reads as
    // empty, so neither passes for the new version.
    const bool relaunched =
        waitUntil([&] { return readAll(home.filePath("Applications/launched")) == "200\n"; }, 90s);
    // The log's folder below the state directory is not assumed, so the search goes through all
    // subfolders. It feeds the failure message alone.
    QDirIterator logs(home.filePath("state"), {"update.log"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(relaunched) << (logs.hasNext() ? readAll(logs.next()).toStdString() : "no installer log");
    // The bundle is read afresh from the same path, so this sees what is now on disk and not the
    // version 100 held by host.
    EXPECT_EQ(platform::Bundle(installed).version(), "200");
}

} // namespace
