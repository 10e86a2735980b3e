/*
 * These tests run QMUpdateController against the process-wide ZQUpdater and a local HTTPS server
 * that plays the feed. The fixture points the shared HTTP client, defaults, host version and feed
 * address at test values first; each fixture test then creates the controller, which makes itself
 * the updater's delegate and may start a check of its own. Results come back through the main
 * queue, so the tests wait for a state before they assert it. Fakes for alerts, downloads and
 * termination record what the controller asked for and let the test choose the answer.
 */
#include "app/update/QMUpdateController.h"
#include "app/update/QMUpdaterDefaults.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/UrlOpener.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/MainQueue.h"
#include "update/ZQUpdateHost.h"
#include "update/ZQUpdatePreferenceKeys.h"
#include "update/ZQUpdater.h"
#include "update/feed/ZQUpdateFeed.h"
#include "update/ui/ZQUpdateAppTermination.h"
#include "update/ui/ZQUpdateAppUpdate.h"
#include "update/ui/ZQUpdatePanel.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// An update made from the feed's item; it counts the downloads asked of it.
class CountingUpdate : public ZQUpdateAppUpdate {
public:
    explicit CountingUpdate(std::shared_ptr<ZQUpdate> item)
        : item(std::move(item))
    {}
    QString version() const override { return item->version(); }
    QString displayVersion() const override { return item->displayVersion(); }
    std::optional<QUrl> releaseNotesURL() const override { return std::nullopt; }
    std::optional<QUrl> linkURL() const override { return item->linkURL(); }
    bool canBeDownloaded() const override { return item->fileURL().has_value(); }
    // True from the first download request onwards, since nothing lowers the count. With
    // isDownloaded fixed at false, a fake download stays under way for the rest of the test.
    bool isDownloading() const override { return downloads > 0; }
    bool isDownloaded() const override { return false; }
    bool isInstalling() const override { return false; }
    bool isInstalled() const override { return false; }
    double downloadProgress() const override { return 0; }
    // The handler is stored and not called, so the test decides when the download ends and with
    // what error. The parameter hides the field of the same name, hence this->.
    void downloadWithProgress(ProgressHandler, ErrorHandler completion) override
    {
        ++downloads;
        this->completion = std::move(completion);
    }
    void cancelDownload() override {}
    void installWithErrorHandler(ErrorHandler) override {}
    void launch() override {}
    void ignore() override {}
    // Equality rests on the version alone, so two objects made from the same feed item by two
    // checks are equal though their addresses differ.
    bool isEqual(const ZQUpdateAppUpdate& other) const override { return other.version() == version(); }

    std::shared_ptr<ZQUpdate> item;
    int downloads = 0;
    ErrorHandler completion;
};

// Records each alert and answers it before beginSheetModal returns, so a test can read the outcome
// right after the call that raised it.
struct Alerts : platform::AlertPresenter {
    QList<platform::Alert> shown;
    // The tests of the read-only copy show the two answers: 1001 leaves things as they are, 1000
    // goes on with the move.
    int reply = 1001;
    void beginSheetModal(const platform::Alert& alert, QWidget*, std::function<void(int)> completion) override
    {
        shown.append(alert);
        if (completion)
            completion(reply);
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const platform::Alert& alert : shown)
            texts.append(alert.messageText());
        return texts;
    }
};

struct Opener : platform::UrlOpener {
    platform::Status openURL(const QUrl&) override { return {}; }
};

// Replies inside the call and refuses by default; a test sets mayTerminate to let the application
// go.
struct Termination : ZQUpdateAppTermination {
    void askToTerminate(std::function<void(bool)> reply) override
    {
        ++questions;
        reply(mayTerminate);
    }
    void terminate() override {}
    bool mayTerminate = false;
    int questions = 0;
};

// Looks through Qt's top-level widgets, so it needs nothing from the controller. Hidden panels are
// passed over: one closed earlier in a test does not count, and the result is null until a panel
// is on screen.
ZQUpdatePanel* visiblePanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<ZQUpdatePanel*>(widget); panel && panel->isVisible())
            return panel;
    return nullptr;
}

// Build 120 is newer than the host version 100 set in SetUp. The key "release" becomes the name of
// the controller's track.
const QByteArray NewBuild =
    R"({"release": [{"build": "120", "version": "1.2", "downloadURL": "https://e.com/a.zip"}]})";
// A well-formed answer whose track is there but holds no item, as opposed to a failed check.
const QByteArray NothingNew = R"({"release": []})";

class UpdateControllerTest : public testing::Test {
protected:
    // The order matters: the server starts before its certificate and address are read, and the
    // defaults get their file before anything is registered. The queue is drained before a
    // controller exists, so the scheduling set off here cannot mix with the controller's own first
    // check.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        platform::HttpClient::shared().setConfiguration({{server.certificate()}, true});
        // The defaults object is shared by the whole process, so each test gets a new file in its
        // own temporary folder.
        defaults()->setFilePath(folder.filePath("defaults.conf"));
        QVariantMap registered;
        addUpdaterDefaults(registered);
        // Must follow addUpdaterDefaults, which registers true under this key and would overwrite
        // an earlier false.
        registered.insert(ZQUpdatePrefSendsSystemProfileKey, false);
        defaults()->registerDefaults(registered);
        ZQUpdateHost::host().setVersion("100");
        ZQUpdater::sharedUpdater().setFeedURL(server.url("/updates/quillmote-orvanta"));
        drainMainQueue(); // the updater's first scheduling
        server.setReply({200, "application/json", NewBuild, {}});
    }
    // The controller holds plain pointers to the fixture's fakes, so it is released while they
    // still exist. Draining the queue afterwards runs the blocks left over from this test before
    // the next one starts.
    void TearDown() override
    {
        if (ZQUpdatePanel* panel = visiblePanel())
            panel->closeWithCode(0);
        controller.reset();
        drainMainQueue();
    }

    static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standard(); }

    QMUpdateController::Environment environment()
    {
        QMUpdateController::Environment made;
        made.alerts = &alerts;
        made.opener = &opener;
        made.termination = &termination;
        // Every update made is also kept in made_, so a test can count even those the controller
        // dropped.
        made.makeUpdate = [this](const std::shared_ptr<ZQUpdate>& item) {
            auto update = std::make_shared<CountingUpdate>(item);
            made_.append(update);
            return update;
        };
        made.moveToApplications = [this] { ++moves; };
        made.firstCheckDelay = 1ms;
        made.userCheckResultDelay = 1ms;
        return made;
    }
    std::shared_ptr<CountingUpdate> best() const
    {
        // The unchecked cast holds because makeUpdate builds nothing but CountingUpdate. A null
        // best update stays null, so callers wait for one before they use the result.
        return std::static_pointer_cast<CountingUpdate>(controller->bestUpdate());
    }
    // Waits until the updater has finished whatever check runs.
    static bool checkEnded()
    {
        return waitUntil([] { return !ZQUpdater::sharedUpdater().isChecking(); });
    }

    QTemporaryDir folder;
    qmotest::HttpsTestServer server;
    Alerts alerts;
    Opener opener;
    Termination termination;
    QList<std::shared_ptr<CountingUpdate>> made_;
    int moves = 0;
    std::shared_ptr<QMUpdateController> controller;
};

TEST(UpdaterDefaults, ReplaceTheApplicationsOwnEntries)
{
    // The 5 stands for an entry the application registered earlier and must give way to 86400,
    // while the unrelated countdownSeconds keeps its 3.
    QVariantMap registered{{ZQUpdatePrefUpdateCheckIntervalKey, 5}, {"countdownSeconds", 3}};
    addUpdaterDefaults(registered);
    EXPECT_EQ(registered.value(ZQUpdatePrefUpdateCheckIntervalKey), 86400);
    EXPECT_EQ(registered.value("countdownSeconds"), 3);
    // Scheme and path are compared but not the host name, so a change of host does not break this
    // test.
    const QUrl feed(registered.value(ZQUpdatePrefFeedURLKey).toString());
    EXPECT_EQ(feed.scheme(), "https");
    EXPECT_EQ(feed.path(), "/updates/quillmote-orvanta");
    for (const QString& key :
         {ZQUpdatePrefAutomaticallyChecksForUpdatesKey, ZQUpdatePrefAutomaticallyDownloadsUpdatesKey,
          ZQUpdatePrefSendsSystemProfileKey})
        EXPECT_EQ(registered.value(key), true) << key.toStdString();
}

TEST_F(UpdateControllerTest, TheFirstAutomaticCheckRecordsTheUpdateAndDownloadsItQuietly)
{
    // Nothing here calls checkForUpdate: creating the controller is enough to start the check
    // after firstCheckDelay.
    controller = QMUpdateController::create(environment());
    EXPECT_EQ(ZQUpdater::sharedUpdater().delegate(), controller.get());
    ASSERT_TRUE(waitUntil([&] { return controller->bestUpdate() != nullptr; }));
    EXPECT_EQ(best()->version(), "120");
    EXPECT_EQ(controller->track()->name(), "release");
    // Recording the update and starting its download are separate steps, so the second gets its
    // own wait. It also guarantees that completion is set before the test calls it.
    ASSERT_TRUE(waitUntil([&] { return best()->downloads == 1; }));
    best()->completion(
        platform::Error("ZQUpdater", 0, {{platform::LocalizedDescriptionKey, "Broken archive."}}));
    EXPECT_EQ(alerts.messages(), QStringList{"Broken archive."}); // only the failed download is shown
    EXPECT_EQ(visiblePanel(), nullptr);
}

TEST_F(UpdateControllerTest, WithAutomaticDownloadsOffTheUpdateIsOnlyRecorded)
{
    // Set before the controller exists, so that its first check already finds downloads turned
    // off.
    ZQUpdater::sharedUpdater().setAutomaticallyDownloadsUpdates(false);
    controller = QMUpdateController::create(environment());
    ASSERT_TRUE(waitUntil([&] { return controller->bestUpdate() != nullptr; }));
    // A download queued behind the recording would run here and raise the count, so the zero below
    // means something.
    drainMainQueue();
    EXPECT_EQ(best()->downloads, 0);
}

TEST_F(UpdateControllerTest, WithAutomaticChecksOffNothingIsAsked)
{
    ZQUpdater::sharedUpdater().setAutomaticallyChecksForUpdates(false);
    controller = QMUpdateController::create(environment());
    bool waited = false; // as long as the controller's own delay, by the same road
    // The 20 ms are far longer than the 1 ms before a first check, so a check wrongly scheduled
    // would have begun by the time the flag is set.
    platform::DispatchQueue::global().asyncAfter(
        20ms, [&] { platform::DispatchQueue::main().async([&] { waited = true; }); });
    ASSERT_TRUE(waitUntil([&] { return waited; }));
    drainMainQueue();
    EXPECT_FALSE(ZQUpdater::sharedUpdater().isChecking());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateControllerTest, AnEqualUpdateFromALaterCheckKeepsTheFirstAndItsDownload)
{
    controller = QMUpdateController::create(environment());
    ASSERT_TRUE(waitUntil([&] { return controller->bestUpdate() != nullptr; }));
    // The best update is visible before the check is over, and the updater drops a check asked for
    // while another runs. Without this wait the second check might not happen.
    ASSERT_TRUE(checkEnded());
    const std::shared_ptr<CountingUpdate> first = best();
    controller->checkForUpdate(true);
    ASSERT_TRUE(waitUntil([] { return visiblePanel() != nullptr; }));
    EXPECT_EQ(made_.size(), 2); // a second, equal object was made and dropped
    EXPECT_EQ(controller->bestUpdate(), first);
    // The one download belongs to the automatic check. Had the second object replaced the first,
    // this progress would be lost and the count on the new object would start again.
    EXPECT_EQ(first->downloads, 1);
    EXPECT_EQ(visiblePanel()->appUpdate(), first);
}

TEST_F(UpdateControllerTest, TheUsersCheckShowsThePanelOrSaysUpToDate)
{
    // With automatic checks off, the requests and results below come from the user's checks alone.
    ZQUpdater::sharedUpdater().setAutomaticallyChecksForUpdates(false);
    controller = QMUpdateController::create(environment());
    controller->checkForUpdate(true);
    ASSERT_TRUE(waitUntil([] { return visiblePanel() != nullptr; }));
    ZQUpdatePanel* panel = visiblePanel();
    EXPECT_EQ(panel->appUpdate(), controller->bestUpdate());
    EXPECT_TRUE(panel->allowsDownloadingInBackground());
    EXPECT_EQ(panel->numberOfUpdatesAvailable(), 1u);
    // Closed so that the second check starts with no panel on screen.
    panel->closeWithCode(0);

    server.setReply({200, "application/json", NothingNew, {}});
    controller->checkForUpdate(true);
    ASSERT_TRUE(waitUntil([&] { return !alerts.shown.isEmpty(); }));
    EXPECT_EQ(alerts.messages(), QStringList{"Quillmote Orvanta is up to date."});
    EXPECT_EQ(alerts.shown[0].informativeText(), "You are running the latest version of Quillmote Orvanta.");
    // An empty track clears the update found before; a failed check, tested next, keeps it.
    EXPECT_EQ(controller->bestUpdate(), nullptr);
}

TEST_F(UpdateControllerTest, AFailedUsersCheckShowsTheErrorAndKeepsTheFeed)
{
    ZQUpdater::sharedUpdater().setAutomaticallyChecksForUpdates(false);
    controller = QMUpdateController::create(environment());
    controller->checkForUpdate(true);
    ASSERT_TRUE(waitUntil([] { return visiblePanel() != nullptr; }));
    visiblePanel()->closeWithCode(0);
    // Holding the pointer lets the test compare identity: after the failure the controller must
    // still have this very object, not an equal one.
    const std::shared_ptr<ZQUpdateFeed> feed = controller->feed();

    server.setReply({500, "text/plain", "<b>down</b>", {}});
    controller->checkForUpdate(true);
    ASSERT_TRUE(waitUntil([&] { return !alerts.shown.isEmpty(); }));
    EXPECT_EQ(controller->feed(), feed);
    EXPECT_NE(controller->bestUpdate(), nullptr);
}

TEST_F(UpdateControllerTest, AUsersCheckDuringTheAutomaticOneShowsNothing)
{
    // A handler that returns no reply makes the server hold the request, which keeps the automatic
    // check running until answerHeld.
    server.setHandler([](const qmotest::HttpsTestServer::Request&) { return std::nullopt; });
    controller = QMUpdateController::create(environment());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    controller->checkForUpdate(true); // dropped by the updater
    server.answerHeld({200, "application/json", NewBuild, {}});
    ASSERT_TRUE(waitUntil([&] { return controller->bestUpdate() != nullptr; }));
    ASSERT_TRUE(checkEnded());
    // Gives a late panel or alert its chance to appear before the test asserts that there is none.
    drainMainQueue();
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_EQ(visiblePanel(), nullptr);
    // One request in all shows that the user's check was not merely silent but sent nothing.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UpdateControllerTest, AReadOnlyCopyNeverChecksAndOffersTheMove)
{
    const ZQUpdateHost packaged(platform::Bundle("/usr/lib/quillmote/Quillmote Orvanta.app"));
    QMUpdateController::Environment readOnly = environment();
    readOnly.host = &packaged;
    controller = QMUpdateController::create(readOnly);
    controller->checkForUpdate(true);
    // No wait is needed: the complaint is raised within checkForUpdate itself.
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText(),
              "Quillmote Orvanta is in a read-only volume and cannot be updated.");
    EXPECT_TRUE(alerts.shown[0].informativeText().startsWith(
        "This copy of Quillmote Orvanta is in a read-only volume"));
    EXPECT_EQ(alerts.shown[0].buttons().size(), 2);
    EXPECT_EQ(moves, 0); // answered Cancel

    // The move ends the application, so the application is asked first: a recording under way says no.
    alerts.reply = 1000;
    // The result says that the copy is read-only and the user was told, not that the move took
    // place: it is true here with moves at 0 and again below with moves at 1.
    EXPECT_TRUE(controller->complainIfInReadOnlyVolume());
    EXPECT_EQ(termination.questions, 1);
    EXPECT_EQ(moves, 0);
    termination.mayTerminate = true;
    EXPECT_TRUE(controller->complainIfInReadOnlyVolume());
    EXPECT_EQ(moves, 1);
    drainMainQueue();
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
