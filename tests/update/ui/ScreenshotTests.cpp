// Renders the update panel in its states and the checking panel to PNG files for a look by eye; runs
// only when QMO_SCREENSHOT_DIR names the folder to write them to (tools/screenshots.sh).
#include "UpdateUiFakes.h"
#include "platform/net/HttpClient.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/MainQueue.h"
#include "update/ui/ZQUpdateCheckingPanel.h"
#include "update/ui/ZQUpdatePanel.h"
#include "update/ui/ZQUpdateReleaseNotesView.h"

#include <QTest>
#include <QTimer>

namespace {

// A null widget or a failed write comes back as false, so the caller's expectation fails instead
// of a picture going missing unnoticed.
bool save(QWidget* widget, const QString& folder, const QString& name)
{
    return widget && widget->grab().save(QDir(folder).filePath(name + ".png"));
}

TEST(Screenshots, UpdatePanelStatesAndCheckingPanel)
{
    const QString folder = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    qmotest::HttpsTestServer server;
    ASSERT_TRUE(server.start());
    // The client is given the local server's certificate before any panel is shown, because
    // showing a panel starts the request for its release notes.
    platform::HttpClient::shared().setConfiguration({{server.certificate()}, true});
    server.setReply({200,
                     "text/html",
                     "<h2>Quillmote Orvanta 1.2</h2><ul><li>Recordings keep their sound when a microphone is "
                     "unplugged.</li><li>Faster saving of long movies.</li></ul>"
                     "<p><a href=\"https://example.com/notes\">All release notes</a></p>",
                     {}});
    QTemporaryDir bundles;
    // Panels receive plain pointers to this host and to the fakes below, so all of them are
    // declared outside the loop and outlive each pass.
    const ZQUpdateHost host(
        platform::Bundle(makeBundle(bundles.path(), "Quillmote Orvanta.app", bundleInfo("100", "1.0"))));
    FakeAlertPresenter alerts;
    FakeUrlOpener opener;
    FakeTermination termination;

    // One picture: its file name without the ending, the change that brings a fresh update into
    // the wanted state, and how many updates are said to be waiting.
    struct Shot {
        const char* name;
        std::function<void(FakeAppUpdate&)> state;
        unsigned updates;
    };
    const QList<Shot> shots = {
        {"UpdatePanel-Downloadable", [](FakeAppUpdate&) {}, 1},
        {"UpdatePanel-ThreeBehind", [](FakeAppUpdate&) {}, 3},
        {"UpdatePanel-Downloading",
         [](FakeAppUpdate& u) {
             // These are plain assignments that report nothing, which is enough because they run
             // before the panel sees the update.
             u.downloading = true;
             u.progress = 0.42;
         },
         1},
        {"UpdatePanel-Downloaded", [](FakeAppUpdate& u) { u.downloaded = true; }, 1},
        {"UpdatePanel-Installing", [](FakeAppUpdate& u) { u.downloaded = u.installing = true; }, 1},
        {"UpdatePanel-WebPageOnly", [](FakeAppUpdate& u) { u.downloadable = false; }, 1},
    };
    for (const Shot& shot : shots) {
        auto update = std::make_shared<FakeAppUpdate>();
        // Notes and state must be in place before setAppUpdate, so that the first rendering
        // already shows them.
        update->notes = server.url("/notes");
        shot.state(*update);
        ZQUpdatePanel* panel = ZQUpdatePanel::panel();
        panel->setHost(&host);
        panel->setAlertPresenter(&alerts);
        panel->setUrlOpener(&opener);
        panel->setTermination(&termination);
        panel->setAllowsDownloadingInBackground(true);
        panel->setAppUpdate(update);
        panel->setNumberOfUpdatesAvailable(shot.updates);
        // The closing code is of no interest here, so the handler is left empty.
        panel->showWindow({});
        // A window that is not yet exposed may not have its final layout. The notes arrive later
        // still, over the network, and a picture taken before them would show an empty view.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        ASSERT_TRUE(waitUntil([&] { return !panel->webView()->toPlainText().isEmpty(); }));
        EXPECT_TRUE(save(panel, folder, shot.name));
        // Closing lets the panel delete itself, so the pointer must not be used afterwards.
        panel->closeWithCode(0);
    }

    ZQUpdateCheckingPanel checking;
    // The modal loop blocks this function, so both pictures are taken from a callback queued
    // beforehand. It saves the running state, switches to the up-to-date message, saves again and
    // closes the panel to let runModal return.
    QTimer::singleShot(0, &checking, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&checking));
        EXPECT_TRUE(save(&checking, folder, "UpdateCheckingPanel-Checking"));
        checking.showUpToDate();
        EXPECT_TRUE(save(&checking, folder, "UpdateCheckingPanel-UpToDate"));
        checking.close();
    });
    checking.runModal();
}

} // namespace
