/*
 * Drives the update-post window with real clicks, emitted link signals and pages loaded from a
 * local HTTPS server, then checks what it shows and what it hands to the browser. The fixture
 * starts the server, configures the shared HTTP client with its certificate and builds posts whose
 * pages live there. Each reply names the path asked for, so the view's text tells which post has
 * loaded. Links end in a recording opener instead of a real browser. A shown controller holds
 * itself, so a test that shows a window must close it and let the main queue run before the opener
 * and server go away.
 */
#include "app/update/QMUpdatePostWindowController.h"
#include "foundation/interfacekit/ZQNSSegmentedControl.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/UrlOpener.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/MainQueue.h"
#include "update/feed/ZQUpdatePost.h"
#include "update/ui/ZQUpdateReleaseNotesView.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Takes the place of the desktop's opener and keeps each URL in call order. Controllers are given
// its bare address, so it must outlive them.
struct RecordingOpener : platform::UrlOpener {
    QList<QUrl> opened;
    platform::Status openURL(const QUrl& url) override
    {
        opened.append(url);
        return {};
    }
};

// Closes the window as the user would, and lets the controller's hold on itself go.
void close(QMUpdatePostWindowController& controller)
{
    controller.window()->close();
    // Draining the queue runs what the close has posted there, so a caller may check the
    // controller's hold as soon as this returns.
    drainMainQueue();
}

// Passing std::nullopt makes a post without a page. The setters run before the pointer turns into
// one to const, after which the post can no longer be changed through it.
std::shared_ptr<const ZQUpdatePost> post(const QString& title, const std::optional<QUrl>& page)
{
    auto made = std::make_shared<ZQUpdatePost>();
    made->setTitle(title);
    made->setPostURL(page);
    return made;
}

// The posts' pages come from the local HTTPS server, each page naming its path.
class UpdatePostWindowTest : public testing::Test {
protected:
    // A server that does not start is a fatal failure here, and googletest then skips the test
    // body.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The client is shared by the whole process and keeps this configuration after the test,
        // so each SetUp puts its own server's certificate in place.
        platform::HttpClient::shared().setConfiguration({{server.certificate()}, true});
        // The page mixes the links the browser test needs with an image on another host. The
        // heading must stay first, because pageShown() matches the start of the plain text.
        server.setHandler([](const qmotest::HttpsTestServer::Request& request) {
            return qmotest::HttpsTestServer::Reply{
                200,
                "text/html; charset=utf-8",
                "<h1>Page " + request.target +
                    "</h1><p><a href=\"https://example.com/more\">More</a> "
                    "<a href=\"http://example.com/plain\">Plain</a> <a href=\"file:///etc/passwd\">local</a> "
                    "<a href=\"/relative\">relative</a></p><img src=\"https://example.com/tracker.png\">",
                {}};
        });
    }

    // Numbers start at 1 while the controller's index starts at 0: the post at index 1 is "Post 2"
    // and its page is /posts/2.
    QList<std::shared_ptr<const ZQUpdatePost>> posts(int count) const
    {
        QList<std::shared_ptr<const ZQUpdatePost>> made;
        for (int number = 1; number <= count; ++number)
            made << post(QString("Post %1").arg(number), server.url(QString("/posts/%1").arg(number)));
        return made;
    }

    // The opener is set before the window shows, so a link followed from then on is recorded. The
    // exposure check is an EXPECT because googletest's fatal assertions need a function that
    // returns void.
    std::shared_ptr<QMUpdatePostWindowController> shownWindow(int count)
    {
        auto controller = QMUpdatePostWindowController::create(posts(count));
        controller->setUrlOpener(&opener);
        controller->showWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        return controller;
    }

    // Waits, since the page arrives over the network after the post is chosen. The match is on a
    // prefix: "Page /posts/1" would also accept /posts/10, so keep the posts of a test below ten.
    static bool pageShown(QMUpdatePostWindowController& controller, const QString& path)
    {
        return waitUntil([&] { return controller.webView()->toPlainText().startsWith("Page " + path); });
    }

    qmotest::HttpsTestServer server;
    RecordingOpener opener;
};

// Each case opens its own window and replays its steps in order, so a step starts from the index
// the one before it left. With three posts the clicks lead from 0 to 1 to 2, stay at 2, then go
// back to 1.
TEST_F(UpdatePostWindowTest, TheSegmentsStepThroughThePostsAndStopAtEitherEnd)
{
    // One click and the state expected after it. The index counts from 0 and stays 0 with an empty
    // title when there are no posts.
    struct Step {
        int clickSegment; // -1: none, the window as it opened
        qsizetype index;
        bool previous;
        bool next;
        QString title;
    };
    struct Case {
        int posts;
        QList<Step> steps;
    };
    const QList<Case> cases = {
        {0, {{-1, 0, false, false, ""}, {1, 0, false, false, ""}}},
        {1, {{-1, 0, false, false, "News: Post 1"}, {1, 0, false, false, "News: Post 1"}}},
        {3,
         {{-1, 0, false, true, "News: Post 1"},
          {0, 0, false, true, "News: Post 1"}, // disabled: the click does nothing
          {1, 1, true, true, "News: Post 2"},
          {1, 2, true, false, "News: Post 3"},
          {1, 2, true, false, "News: Post 3"},
          {0, 1, true, true, "News: Post 2"}}},
    };
    for (const Case& test : cases) {
        auto controller = shownWindow(test.posts);
        ZQNSSegmentedControl* control = controller->navigationControl();
        ASSERT_EQ(control->segmentCount(), 2);
        for (const Step& step : test.steps) {
            // All steps share the same assertions, so this name tells them apart in a failure, as
            // in "3 posts, click 1 to 2".
            const std::string name = QString("%1 posts, click %2 to %3")
                                         .arg(test.posts)
                                         .arg(step.clickSegment)
                                         .arg(step.index)
                                         .toStdString();
            // The click is sent to disabled segments too; that is how the stop at either end is
            // tried.
            if (step.clickSegment != -1)
                QTest::mouseClick(control->segmentButton(step.clickSegment), Qt::LeftButton);
            EXPECT_EQ(controller->currentPostIndex(), step.index) << name;
            EXPECT_EQ(control->isEnabledForSegment(0), step.previous) << name;
            EXPECT_EQ(control->isEnabledForSegment(1), step.next) << name;
            EXPECT_EQ(controller->titleTextField()->text(), step.title) << name;
            if (test.posts > 0) {
                // Waiting for the page here also keeps the next click from overtaking this load.
                EXPECT_TRUE(pageShown(*controller, QString("/posts/%1").arg(step.index + 1))) << name;
            }
        }
        if (test.posts == 0) {
            // Gives work queued by the window a chance to run, so that a request made late would
            // still be seen below.
            drainMainQueue();
            EXPECT_TRUE(controller->webView()->toPlainText().isEmpty());
            EXPECT_TRUE(server.requests().isEmpty());
        }
        close(*controller);
    }
}

// Works on the middle post, so an index of 1 at the end cannot be mistaken for a window that went
// back to its start.
TEST_F(UpdatePostWindowTest, OnlyWebLinksGoToTheBrowserAndThePostStays)
{
    auto controller = shownWindow(3);
    QTest::mouseClick(controller->navigationControl()->segmentButton(1), Qt::LeftButton);
    ASSERT_TRUE(pageShown(*controller, "/posts/2"));
    ZQUpdateReleaseNotesView* view = controller->webView();
    // Taken after the page has loaded, as the load itself would otherwise count as a change in the
    // comparison below.
    const QString page = view->toHtml();
    // Emitting the signal needs no link position in the layout and lets schemes be tried that the
    // page does not contain.
    for (const char* link : {"https://example.com/more", "http://example.com/plain", "file:///etc/passwd",
                             "/relative", "javascript:alert(1)", "mailto:someone@example.com"})
        emit view->anchorClicked(QUrl(link));
    // Three of the six links arrive, in the order they were emitted, and the relative one is
    // resolved against the page's own server.
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl("https://example.com/more"), QUrl("http://example.com/plain"),
                                          server.url("/relative")}));
    EXPECT_EQ(view->toHtml(), page);
    EXPECT_EQ(controller->currentPostIndex(), 1);
    // Nothing the page refers to is fetched: only the posts' pages were asked for.
    EXPECT_FALSE(
        view->loadResource(QTextDocument::ImageResource, QUrl("https://example.com/tracker.png")).isValid());
    for (const qmotest::HttpsTestServer::Request& request : server.requests())
        EXPECT_TRUE(request.target.startsWith("/posts/")) << request.target.toStdString();
    close(*controller);

    // A page that is not https is not fetched.
    auto plain = QMUpdatePostWindowController::create({post("Plain", QUrl("http://127.0.0.1:1/post"))});
    plain->window();
    // Read straight after the window is made and without showing it: a load begun for the http
    // page would still be under way.
    EXPECT_FALSE(plain->webView()->isLoading());
    EXPECT_EQ(plain->titleTextField()->text(), "News: Plain");
}

// QLabel::text() returns the string it was given in either format, so the check of textFormat() is
// the one that shows the markup is not rendered.
TEST_F(UpdatePostWindowTest, TheTitleIsShownAsText)
{
    const QString title = "<b>Big</b> & <img src=\"file:///etc/hostname\"> news";
    auto controller = QMUpdatePostWindowController::create({post(title, std::nullopt)});
    QLabel* field = controller->titleTextField();
    EXPECT_EQ(field->textFormat(), Qt::PlainText);
    EXPECT_EQ(field->text(), "News: " + title);
    EXPECT_TRUE(controller->webView()->toPlainText().isEmpty()); // a post without a page shows none
}

TEST_F(UpdatePostWindowTest, AShownWindowKeepsItsControllerUntilItCloses)
{
    // A weak pointer watches the controller without keeping it alive. Once the block below ends,
    // the controller's own hold is what keeps it.
    std::weak_ptr<QMUpdatePostWindowController> watched;
    {
        auto controller = shownWindow(1);
        controller->showWindow(); // twice: still one hold
        watched = controller;
        EXPECT_TRUE(controller->holdsItself());
    }
    // Lets a release queued by mistake happen first, so the next check does not pass merely by
    // being early.
    drainMainQueue();
    ASSERT_FALSE(watched.expired()); // the open window keeps it
    // The temporary from lock() keeps the controller alive until close() has returned. If the
    // second showWindow() had added a hold of its own, the wait below would run out.
    watched.lock()->window()->close();
    EXPECT_TRUE(waitUntil([&] { return watched.expired(); }));

    // A controller that never showed holds nothing, and a close lets go of nothing.
    auto idle = QMUpdatePostWindowController::create(posts(1));
    close(*idle);
    EXPECT_FALSE(idle->holdsItself());
    // The one reference is the local pointer; a leftover hold would make it two.
    EXPECT_EQ(idle.use_count(), 1);
}

// Renders the news window for a look by eye; runs only when QMO_SCREENSHOT_DIR names the folder
// (tools/screenshots.sh).
TEST(Screenshots, UpdatePostWindow)
{
    // An unset variable and an empty one both read as empty, so either skips the test.
    const QString folder = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    // This test does not use the fixture, so it repeats the server and client setup. One fixed
    // reply answers every path.
    qmotest::HttpsTestServer server;
    ASSERT_TRUE(server.start());
    platform::HttpClient::shared().setConfiguration({{server.certificate()}, true});
    server.setReply({200,
                     "text/html; charset=utf-8",
                     "<h2>Recording system audio, step by step</h2><p>Quillmote Orvanta records the sound "
                     "your computer plays through its loopback device, beside your camera and microphones."
                     "</p><ul><li>Turn on system audio in the session window.</li><li>Pick the device you "
                     "listen on.</li><li>Press record.</li></ul><p><a href=\"https://example.com/guide\">"
                     "Read the whole guide</a></p>",
                     {}});
    RecordingOpener opener;
    auto controller =
        QMUpdatePostWindowController::create({post("System audio, step by step", server.url("/news/1")),
                                              post("Faster saving", server.url("/news/2"))});
    controller->setUrlOpener(&opener);
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    // A picture grabbed before the text arrives would show an empty page.
    ASSERT_TRUE(waitUntil([&] { return !controller->webView()->toPlainText().isEmpty(); }));
    EXPECT_TRUE(controller->window()->grab().save(QDir(folder).filePath("UpdatePostWindow.png")));
    close(*controller);
}

} // namespace
