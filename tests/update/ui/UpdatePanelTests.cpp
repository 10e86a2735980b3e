/*
 * Drives the update panel through its buttons and reads back its texts, the counters of the fakes
 * and the codes given to the completion handler. A test puts the fake update into a state, shows a
 * panel for it, then clicks or lets the update report a change. Code 1 follows the main button
 * when it opens the page, leaves a download running or restarts; code 0 follows a dismissal, a
 * skip or a failed install. The panel deletes itself after closing, so tests that outlast it watch
 * a guarded pointer. The release notes tests add a local HTTPS server to the same fixture.
 */
#include "UpdateUiFakes.h"
#include "platform/net/HttpClient.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/MainQueue.h"
#include "update/ui/ZQUpdatePanel.h"
#include "update/ui/ZQUpdateReleaseNotesView.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>

namespace {

class UpdatePanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The panel's texts draw on this bundle: version 1.0 normally, build 100 when the display
        // versions are equal.
        host = std::make_unique<ZQUpdateHost>(
            platform::Bundle(makeBundle(folder.path(), "Quillmote Orvanta.app", bundleInfo("100", "1.0"))));
        update = std::make_shared<FakeAppUpdate>();
    }

    // A shown panel for the update; it deletes itself once closed.
    ZQUpdatePanel* show(unsigned updates = 1, bool background = true)
    {
        // Everything is set before showWindow, so the panel never appears without its fakes or its
        // update. The background argument decides whether a running download may be left to
        // itself.
        ZQUpdatePanel* made = ZQUpdatePanel::panel();
        made->setHost(host.get());
        made->setAlertPresenter(&alerts);
        made->setUrlOpener(&opener);
        made->setTermination(&termination);
        made->setAllowsDownloadingInBackground(background);
        made->setAppUpdate(update);
        made->setNumberOfUpdatesAvailable(updates);
        // Codes are appended and not overwritten, so a handler called twice would show up as a
        // second entry.
        made->showWindow([this](int code) { codes.append(code); });
        panel = made;
        return made;
    }

    // Declared first and therefore destroyed last, so the bundle folder is still there while the
    // other members go away.
    QTemporaryDir folder;
    std::unique_ptr<ZQUpdateHost> host;
    // Shared with the panel, which lets a test read from the use count whether the panel has let
    // go.
    std::shared_ptr<FakeAppUpdate> update;
    FakeAlertPresenter alerts;
    FakeUrlOpener opener;
    FakeTermination termination;
    // Becomes null once the panel is deleted. It follows only the panel shown last.
    QPointer<ZQUpdatePanel> panel;
    QList<int> codes;
};

// What the user reads on a button: Qt drops a single "&" as a mnemonic mark and shows "&&" as "&".
QString shownText(const QAbstractButton* button)
{
    // An action without an icon text of its own derives one from its text with the mnemonic marks
    // resolved, so "Install && Relaunch" comes back as "Install & Relaunch".
    return QAction(button->text()).iconText();
}

// One row of the state table: how to prepare the update, whether background downloads are allowed,
// and what the panel must then show. The main title belongs to the install button and the second
// title to the cancel button.
struct StateCase {
    const char* name;
    std::function<void(FakeAppUpdate&)> setUp;
    bool background;
    QString status;
    Qt::Alignment alignment;
    QString mainTitle;
    bool mainEnabled;
    QString secondTitle;
    bool secondEnabled;
    bool progressShown;
};

TEST_F(UpdatePanelTest, StatusLineButtonsAndProgressFollowTheUpdatesState)
{
    // The installing row also sets downloaded, which shows that installing takes precedence over
    // it.
    const QList<StateCase> cases = {
        {"web page only", [](FakeAppUpdate& u) { u.downloadable = false; }, true, "", Qt::AlignLeft,
         "Show Update", true, "Not Now", true, false},
        {"installing", [](FakeAppUpdate& u) { u.downloaded = u.installing = true; }, true, "Installing",
         Qt::AlignLeft, "Download Update", false, "Not Now", false, true}, // titles kept from before
        {"installed", [](FakeAppUpdate& u) { u.installed = true; }, true, "Installed", Qt::AlignLeft,
         "Restart", true, "Not Now", false, false},
        {"downloaded", [](FakeAppUpdate& u) { u.downloaded = true; }, true, "Downloaded", Qt::AlignLeft,
         "Install & Relaunch", true, "Not Now", true, false},
        {"downloading in the background",
         [](FakeAppUpdate& u) {
             u.downloading = true;
             // 42.56 percent is rounded to one decimal, giving 42.6.
             u.progress = 0.4256;
         },
         true, "42.6% downloaded\u2026", Qt::AlignRight, "Install Later", true, "Cancel", true, true},
        {"downloading in front",
         [](FakeAppUpdate& u) {
             // Without leave to download in the background the main button is disabled and keeps
             // its title, so Cancel is the only way out.
             u.downloading = true;
             u.progress = 0.5;
         },
         false, "50.0% downloaded\u2026", Qt::AlignRight, "Download Update", false, "Cancel", true, true},
        {"downloadable", [](FakeAppUpdate&) {}, true, "", Qt::AlignLeft, "Download Update", true, "Not Now",
         true, false},
    };
    for (const StateCase& state : cases) {
        SCOPED_TRACE(state.name);
        // A new update for each row keeps flags from carrying over; show() hands the current one
        // to the panel.
        update = std::make_shared<FakeAppUpdate>();
        state.setUp(*update);
        ZQUpdatePanel* shown = show(1, state.background);
        EXPECT_EQ(shown->statusField()->text(), state.status);
        EXPECT_EQ(shown->statusField()->textFormat(), Qt::PlainText);
        // The alignment may hold a vertical part as well, so only the expected bit is tested.
        EXPECT_TRUE(shown->statusField()->alignment() & state.alignment);
        EXPECT_EQ(shownText(shown->installButton()), state.mainTitle);
        EXPECT_EQ(shown->installButton()->isEnabled(), state.mainEnabled);
        EXPECT_EQ(shownText(shown->cancelButton()), state.secondTitle);
        EXPECT_EQ(shown->cancelButton()->isEnabled(), state.secondEnabled);
        EXPECT_EQ(shown->progressIndicator()->isVisible(), state.progressShown);
        EXPECT_TRUE(shown->skipButton()->isHidden());
        shown->closeWithCode(0);
        // Lets work queued by the close run before the next panel is shown.
        drainMainQueue();
    }
}

TEST_F(UpdatePanelTest, FeedTextsAreShownAsTextNeverAsMarkup)
{
    // The text mixes a tag, a local image and an entity that is already escaped. The entity must
    // appear letter for letter, which fails if the text is decoded or escaped once too often.
    update->shownVersion = QStringLiteral("<b>2.0</b><img src=\"file:///etc/passwd\">&amp;");
    ZQUpdatePanel* one = show(1);
    EXPECT_EQ(one->titleField()->textFormat(), Qt::PlainText);
    EXPECT_EQ(one->titleField()->text(), "Quillmote Orvanta Update");
    EXPECT_EQ(one->secondaryField()->textFormat(), Qt::PlainText);
    EXPECT_EQ(
        one->secondaryField()->text(),
        "You are running Quillmote Orvanta 1.0, version <b>2.0</b><img src=\"file:///etc/passwd\">&amp; is "
        "now available.");
    one->closeWithCode(0);

    // With two updates the bold line is markup of its own; the feed's text stays text inside it.
    ZQUpdatePanel* two = show(2);
    ASSERT_EQ(two->secondaryField()->textFormat(), Qt::RichText);
    QTextDocument rendered;
    // Rendering the label's markup gives what the user reads. The feed's text has to be escaped in
    // the markup for its angle brackets to come back here.
    rendered.setHtml(two->secondaryField()->text());
    EXPECT_EQ(rendered.toPlainText(),
              "You are 2 updates behind!\nYou are running Quillmote Orvanta 1.0, version "
              "<b>2.0</b><img src=\"file:///etc/passwd\">&amp; is now available.");
    EXPECT_FALSE(two->secondaryField()->text().contains("<b>2.0"));
}

TEST_F(UpdatePanelTest, TheSameDisplayVersionShowsTheBuilds)
{
    // The host also shows 1.0, so naming the display versions would give the same number twice.
    // The sentence switches to builds on both sides, 100 and 120.
    update->shownVersion = QStringLiteral("1.0");
    update->build = QStringLiteral("120");
    EXPECT_EQ(show()->secondaryField()->text(),
              "You are running Quillmote Orvanta 100, version 120 is now available.");
}

TEST_F(UpdatePanelTest, ShowUpdateOpensTheWebPageAndClosesWithOneOnce)
{
    // An update that cannot be downloaded turns the main button into one that opens its link.
    update->downloadable = false;
    ZQUpdatePanel* shown = show();
    shown->installButton()->click();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl("https://example.com/download")});
    EXPECT_EQ(codes, QList<int>{1});
    shown->closeWithCode(0); // a second close changes nothing
    EXPECT_EQ(codes, QList<int>{1});
    // Deletion comes after the close and not within it, so the test waits for it; shown is
    // dangling from here on.
    ASSERT_TRUE(waitUntil([&] { return panel.isNull(); })); // the panel let go of itself
}

TEST_F(UpdatePanelTest, DownloadingFollowsTheUpdatesReportsAndInstallLaterLeavesItRunning)
{
    ZQUpdatePanel* shown = show();
    // The click calls the fake, which marks itself as downloading and reports that to the panel.
    shown->installButton()->click();
    EXPECT_EQ(update->downloadsStarted, 1);
    // The fake drops the progress handler it was given, so this reaches the panel only as a change
    // report on the update.
    update->setProgress(0.25);
    EXPECT_EQ(shown->statusField()->text(), "25.0% downloaded\u2026");
    EXPECT_TRUE(shown->progressIndicator()->isVisible());
    // The bar counts in thousandths, so 0.25 becomes 250.
    EXPECT_EQ(shown->progressIndicator()->value(), 250);
    EXPECT_EQ(shown->installButton()->text(), "Install Later");

    // The same button now means Install Later: the panel closes with 1 and the download goes on
    // without it.
    shown->installButton()->click();
    EXPECT_EQ(codes, QList<int>{1});
    EXPECT_EQ(update->cancels, 0);
    EXPECT_TRUE(update->downloading);
}

TEST_F(UpdatePanelTest, ADownloadErrorIsPresented)
{
    show()->installButton()->click();
    // The click stored this handler in the fake; calling it plays the part of a download that
    // failed.
    update->downloadCompletion(
        platform::Error("ZQUpdater", 0, {{platform::LocalizedDescriptionKey, "No archive."}}));
    EXPECT_EQ(alerts.messages(), QStringList{"No archive."});
}

TEST_F(UpdatePanelTest, CancelStopsTheDownloadAndCloses)
{
    update->downloading = true;
    show()->cancelButton()->click();
    EXPECT_EQ(update->cancels, 1);
    EXPECT_EQ(codes, QList<int>{0});
}

TEST_F(UpdatePanelTest, DismissingWithFiveUpdatesWaitingAdvisesFirst)
{
    // Four is the last count that closes at once and five the first that brings up the advice. The
    // fake presenter answers immediately, so the panel is closed by the time click() returns in
    // both rounds.
    for (const unsigned waiting : {4u, 5u}) {
        SCOPED_TRACE(waiting);
        // The fixture lasts through both rounds, so what the first one recorded must be removed.
        alerts.shown.clear();
        codes.clear();
        show(waiting)->cancelButton()->click();
        EXPECT_EQ(alerts.messages(), waiting >= 5 ? QStringList{"Consider updating soon."} : QStringList{});
        if (waiting >= 5) {
            EXPECT_TRUE(alerts.shown[0].informativeText().startsWith(
                "The version of Quillmote Orvanta you have is 5 versions behind."));
        }
        EXPECT_EQ(codes, QList<int>{0});
    }
}

TEST_F(UpdatePanelTest, InstallAsksTheApplicationFirstAndInstallsNothingOnNo)
{
    // A refusal leaves the panel open and unchanged, so the same button can be tried again. Only a
    // yes starts the install, and the button is then disabled against a second click.
    update->downloaded = true;
    termination.mayTerminate = false;
    ZQUpdatePanel* shown = show();
    shown->installButton()->click();
    EXPECT_EQ(termination.asked, 1);
    EXPECT_EQ(update->installsStarted, 0);
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(shown->statusField()->text(), "Downloaded");

    termination.mayTerminate = true;
    shown->installButton()->click();
    EXPECT_EQ(update->installsStarted, 1);
    EXPECT_EQ(shown->statusField()->text(), "Installing");
    EXPECT_FALSE(shown->installButton()->isEnabled());

    // The flag is cleared before the handler runs, so the panel meets an update that is no longer
    // installing. The error is shown and the panel closes with 0.
    update->installing = false;
    update->installHandler(
        platform::Error("ZQUpdater", 0, {{platform::LocalizedDescriptionKey, "Not signed."}}));
    EXPECT_EQ(alerts.messages(), QStringList{"Not signed."});
    EXPECT_EQ(codes, QList<int>{0});
}

TEST_F(UpdatePanelTest, RestartClosesThenRelaunches)
{
    update->installed = true;
    // For an installed update the main button is Restart, so this click launches and does not
    // install again.
    show()->installButton()->click();
    EXPECT_EQ(codes, QList<int>{1});
    EXPECT_EQ(update->launches, 1);
}

TEST_F(UpdatePanelTest, SkipCancelsTheDownloadAndRecordsTheSkip)
{
    update->downloading = true;
    // Called directly because the skip button stays hidden in the states tested above.
    show()->skip();
    EXPECT_EQ(update->cancels, 1);
    EXPECT_EQ(update->ignores, 1);
    EXPECT_EQ(codes, QList<int>{0});
}

TEST_F(UpdatePanelTest, ReportsAfterThePanelClosedReachNothing)
{
    update->downloaded = true;
    ZQUpdatePanel* shown = show();
    shown->installButton()->click();
    // This copy is called after the panel is gone, so the handler must not depend on the panel
    // still existing.
    ZQUpdateAppUpdate::ErrorHandler lateHandler = update->installHandler;
    shown->closeWithCode(0);
    ASSERT_TRUE(waitUntil([&] { return panel.isNull(); }));
    update->setProgress(0.9);
    update->setDownloading(false);
    lateHandler(platform::Error("ZQUpdater", 0, {{platform::LocalizedDescriptionKey, "Late."}}));
    EXPECT_EQ(codes, QList<int>{0}); // the close itself, nothing more
    // The error still reaches the user through the presenter, even with no panel left to show it
    // on.
    EXPECT_EQ(alerts.messages(), QStringList{"Late."});
    // Both the fake and lateHandler still hold the install handler at this point, so a count of
    // one also shows that the handler does not own the update.
    EXPECT_EQ(update.use_count(), 1); // the closed panel let go of it
}

// Release notes come from the local HTTPS server.
class ReleaseNotesTest : public UpdatePanelTest {
protected:
    void SetUp() override
    {
        // The base goes first because it creates the host and the update that the tests change.
        UpdatePanelTest::SetUp();
        ASSERT_TRUE(server.start());
        platform::HttpClient::shared().setConfiguration({{server.certificate()}, true});
        // The page offers one absolute HTTPS link, one to a local file, one relative link and a
        // local image, so each kind can be told apart.
        server.setReply({200,
                         "text/html; charset=utf-8",
                         "<h1>New</h1><p><a href=\"https://example.com/more\">More</a> "
                         "<a href=\"file:///etc/passwd\">local</a> <a href=\"/relative\">relative</a></p>"
                         "<img src=\"file:///etc/hostname\">",
                         {}});
    }
    qmotest::HttpsTestServer server;
};

TEST_F(ReleaseNotesTest, LinksOpenInTheBrowserAndThePageStays)
{
    update->notes = server.url("/notes");
    ZQUpdateReleaseNotesView* view = show()->webView();
    // The page must have arrived before it is recorded below, or the comparison would be against
    // an empty view.
    ASSERT_TRUE(waitUntil([&] { return view->toPlainText().contains("New"); }));
    const QString page = view->toHtml();
    // Emitting the signal takes the place of a click. The file and script links are dropped, while
    // the relative one is resolved against the address of the notes.
    for (const char* link : {"https://example.com/more", "file:///etc/passwd", "/relative", "javascript:x()"})
        emit view->anchorClicked(QUrl(link));
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl("https://example.com/more"), server.url("/relative")}));
    // A text browser can follow links by itself; unchanged content shows that this view did not.
    EXPECT_EQ(view->toHtml(), page);
    // An invalid result means the local image is not read into the page.
    EXPECT_FALSE(view->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isValid());
}

TEST_F(ReleaseNotesTest, OnlyHttpsIsFetched)
{
    update->notes = QUrl("http://127.0.0.1:1/notes");
    ZQUpdateReleaseNotesView* view = show()->webView();
    // The refusal happens while the panel is being shown, so there is nothing to wait for.
    EXPECT_FALSE(view->isLoading());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(view->toPlainText().isEmpty());
}

} // namespace
