// The application's delegate with real windows on the offscreen platform, over a fake recording session.
#include "app/AppDelegate.h"
#include "app/ApplicationMenu.h"
#include "app/RunningInstance.h"
#include "app/UnixSignalWatcher.h"
#include "app/UpdateControlling.h"
#include "app/session/SessionWindowController.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/session/SessionTestFakes.h"
#include "tests/support/TestMovie.h"

#include <QAction>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace apptest;
using namespace sessiontest;
using platform::ModalResponse;
using Status = SessionWindowModel::Status;

namespace {

// Keeps the flag of each update check in order, so that a test can compare the whole list and see
// both how many checks came and who asked for them.
struct CountingUpdates : UpdateControlling {
    void checkForUpdate(bool userInitiated) override { checks.append(userInitiated); }
    QList<bool> checks;
};

// Builds a small application bundle on disk and a delegate whose outside services are fakes or
// counters. SetUp() makes the delegate but does not launch it, so a test can still change the
// bundle or the defaults and call makeDelegate() again before launch().
class AppDelegateTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString contents = folder.filePath("Test.app/Contents");
        ASSERT_TRUE(QDir().mkpath(contents + "/Resources") && QDir().mkpath(contents + "/MacOS"));
        writeFile(contents + "/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.test</string></dict></plist>)");
        // "fromUpdater" is given "bundle" here and "updater" by the registration callback in
        // makeDelegate(), so its final value tells which source won. "countdownSeconds" comes from
        // this list alone and shows that the list was read at all.
        ASSERT_TRUE(platform::PropertyList::writeFile(QVariantMap{{"showCountdownBeforeRecording", false},
                                                                  {"countdownSeconds", 3},
                                                                  {"fromUpdater", "bundle"}},
                                                      contents + "/Resources/Defaults.plist"));
        companionOutput = folder.filePath("companion.txt");
        writeFile(contents + "/Resources/qmaudiobuddy",
                  QByteArray("#!/bin/sh\necho \"$#:$1\" > '") + companionOutput.toUtf8() + "'\n");
        // A file made by writeFile() has no execute permission, and without it the script could
        // not be started.
        QFile::setPermissions(contents + "/Resources/qmaudiobuddy",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        bundle = std::make_unique<platform::Bundle>(folder.filePath("Test.app"));
        defaults = std::make_shared<platform::UserDefaults>(folder.filePath("defaults.conf"));
        makeDelegate();
    }

    void makeDelegate()
    {
        // The old delegate must go before the new one is built: a plain assignment would construct
        // the second while the first still lived and used the same fakes. From here until the new
        // delegate asks for a session, the session pointer must not be used.
        delegate.reset();
        // The services are given by position, so a member added to or moved within
        // AppDelegate::Services has to be matched here.
        AppDelegate::Services services{[this] {
                                           auto made = std::make_unique<FakeSession>(clock);
                                           made->moviePath = folder.filePath("Quillmote Orvanta.mov");
                                           // The fixture keeps a bare pointer while ownership
                                           // passes to the caller of the factory.
                                           session = made.get();
                                           return made;
                                       },
                                       &alerts,
                                       {&viewingAlerts, &viewingErrors, &savePanels},
                                       &loopback,
                                       &authorization,
                                       defaults,
                                       bundle.get(),
                                       [this](ZQUpdateAppTermination&) -> std::unique_ptr<UpdateControlling> {
                                           auto made = std::make_unique<CountingUpdates>();
                                           updates = made.get();
                                           return made;
                                       },
                                       [](QVariantMap& registered) { registered["fromUpdater"] = "updater"; },
                                       {},
                                       [this] { ++systemAudioStops; },
                                       [this] { ++exits; },
                                       [](const ViewingWindowController::Presenters& presenters) {
                                           return std::make_unique<ViewingWindowController>(presenters);
                                       },
                                       &ViewingWindowController::loadPlayerView,
                                       &ViewingWindowController::loadPlayer,
                                       {}};
        delegate = std::make_unique<AppDelegate>(std::move(services));
    }

    // Launches and returns once the engine has started. Tests that need a recording call this
    // first, because reach() works on the session window's model.
    void launch()
    {
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(delegate->sessionWindowController().isWindowVisible());
        // The session starts once the window has painted.
        ASSERT_TRUE(waitUntil([&] { return delegate->sessionWindowController().isEngineStarted(); }));
        // Set after the start and before any recording, so that a countdown begun by reach() runs
        // on the fixture's own countdown object.
        delegate->sessionWindowController().model().setCountdown(&countdown);
    }

    SessionWindowModel& sessionWindow() { return delegate->sessionWindowController().model(); }

    // Brings a freshly launched session window to the given status. The countdown setting is
    // written before the first press, because it decides whether that press leads to countingDown
    // or straight to recording.
    void reach(Status status)
    {
        defaults->setValue("showCountdownBeforeRecording", status == Status::countingDown);
        if (status == Status::setup)
            return;
        // The first call starts the recording and a second one stops it, so stopping is reached by
        // way of recording. The fake session stays in stopping until the test calls finish() on
        // it.
        sessionWindow().startStopRecording();
        if (status == Status::stopping)
            sessionWindow().startStopRecording();
        ASSERT_EQ(sessionWindow().status(), status);
    }

    QTemporaryDir folder;
    QString companionOutput;
    std::unique_ptr<platform::Bundle> bundle;
    std::shared_ptr<platform::UserDefaults> defaults;
    ManualHostClock clock;
    // Belongs to the delegate made last and is valid as long as that delegate keeps it.
    FakeSession* session = nullptr;
    // The session window's sheets queue up here, while the questions of the viewing windows go to
    // viewingAlerts. A quit that keeps a recording uses both, one after the other.
    QueuedAlerts alerts;
    FakeAlerts viewingAlerts;
    FakeErrors viewingErrors;
    FakeSavePanels savePanels;
    FakeSystemAudioOffer loopback;
    FakeAuthorization authorization;
    FakeCountdown countdown;
    CountingUpdates* updates = nullptr;
    int systemAudioStops = 0;
    int exits = 0;
    // Declared last so that it is destroyed first: its services point to the fakes, the bundle and
    // the counters above.
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchStartsTheCompanionRegistersDefaultsAndShowsTheSessionWindow)
{
    launch();
    EXPECT_TRUE(alerts.sheets.empty());
    EXPECT_EQ(defaults->string("fromUpdater"), "updater"); // the update defaults win
    EXPECT_EQ(defaults->integerValue("countdownSeconds"), 3);
    // The companion is another process, and the shell creates the file before echo writes to it.
    // Waiting for the file alone could read it while it is still empty.
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(companionOutput) && !readFile(companionOutput).isEmpty(); }));
    // One argument, this process's ID; trimmed() drops the newline that echo adds.
    EXPECT_EQ(readFile(companionOutput).trimmed(), "1:" + QByteArray::number(::getpid()));
    ASSERT_NE(delegate->updateController(), nullptr);
    delegate->performAction("checkForUpdates:");
    // The list holds exactly one entry, so launching made no check of its own before the menu
    // action asked for one.
    EXPECT_EQ(updates->checks, QList<bool>{true});

    auto* window = delegate->sessionWindowController().window();
    auto* menu = window->findChild<ApplicationMenu*>();
    ASSERT_NE(menu, nullptr);
    // An empty key sequence in a row means that the item must exist and have no shortcut.
    const std::pair<const char*, QKeySequence> items[] = {
        {"newSession:", QKeySequence(QKeySequence::New)},
        {"showPreferences:", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"checkForUpdates:", QKeySequence()},
        {"showHelp:", QKeySequence(QKeySequence::HelpContents)},
        {"terminate:", QKeySequence(QKeySequence::Quit)},
        {"toggleRecording:", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"stopRecording:", QKeySequence(Qt::CTRL | Qt::Key_Period)}};
    for (const auto& [action, shortcut] : items) {
        const QAction* item = menu->item(action);
        ASSERT_NE(item, nullptr) << action;
        EXPECT_EQ(item->shortcut(), shortcut) << action;
    }
}

TEST_F(AppDelegateTest, ABundleWithoutCompanionOrDefaultsLaunchesNormally)
{
    QFile::remove(folder.filePath("Test.app/Contents/Resources/qmaudiobuddy"));
    writeFile(folder.filePath("Test.app/Contents/Resources/Defaults.plist"), "not a property list");
    // The delegate from SetUp() was made while the bundle was still whole, so a new one is made
    // from the damaged one.
    makeDelegate();
    launch();
    // An unreadable defaults list must not stop the updater's defaults from being registered.
    EXPECT_EQ(defaults->string("fromUpdater"), "updater");
    EXPECT_FALSE(QFile::exists(companionOutput));
}

// A contact page that cannot open (here an address that is no web page, which is never handed on) tells
// the user so, with its address.
TEST_F(AppDelegateTest, HelpThatCannotOpenItsPageSaysSo)
{
    launch();
    // Written after the launch, so the test also needs the address to be read when help is asked
    // for and not kept from the start.
    defaults->setValue("contactPageURL", QStringLiteral("file:///etc/passwd"));
    delegate->performAction("showHelp:");
    ASSERT_EQ(alerts.sheets.size(), 1u);
    EXPECT_EQ(alerts.frontMessage(),
              QString::fromUtf8("The address \u201cfile:///etc/passwd\u201d cannot be opened."));
    alerts.answer(ModalResponse::AlertFirstButton);
}

// Quit in each status with each answer of the keep-recording sheet. A recording kept with Save opens its
// viewing window, and the application quits only once that window's own question has been answered
// with Delete (or the recording saved); Cancel there keeps the application running.
TEST_F(AppDelegateTest, QuitTable)
{
    enum class ViewingAnswer { none, deleteIt, cancel };
    // One row of the table. terminatesAtOnce is what must hold right after the sheet's answer,
    // terminates what must hold once the viewing window's question, if there is one, has been
    // answered too.
    struct Case {
        Status status;
        int button;
        bool terminatesAtOnce;
        ViewingAnswer viewing;
        bool terminates;
    };
    // The first button is Save, the second Cancel, the third Delete. In the row recording, first
    // button, deleteIt, the exit count is 0 after Save, still 0 when the viewing window opens, and
    // 1 after Delete there. Save during the countdown opens no viewing window and does not quit.
    const Case cases[] = {
        {Status::setup, 0, true, ViewingAnswer::none, true},
        {Status::countingDown, ModalResponse::AlertFirstButton, false, ViewingAnswer::none, false},
        {Status::countingDown, ModalResponse::AlertSecondButton, false, ViewingAnswer::none, false},
        {Status::countingDown, ModalResponse::AlertThirdButton, true, ViewingAnswer::none, true},
        {Status::recording, ModalResponse::AlertFirstButton, false, ViewingAnswer::deleteIt, true},
        {Status::recording, ModalResponse::AlertFirstButton, false, ViewingAnswer::cancel, false},
        {Status::recording, ModalResponse::AlertSecondButton, false, ViewingAnswer::none, false},
        {Status::recording, ModalResponse::AlertThirdButton, true, ViewingAnswer::none, true},
        {Status::stopping, ModalResponse::AlertFirstButton, false, ViewingAnswer::deleteIt, true},
        {Status::stopping, ModalResponse::AlertSecondButton, false, ViewingAnswer::none, false},
        {Status::stopping, ModalResponse::AlertThirdButton, true, ViewingAnswer::none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << SessionWindowModel::statusName(c.status).toStdString() << " "
                                        << c.button << " " << int(c.viewing));
        // The rows share one fixture, so a sheet left over from the row before would be taken for
        // this row's question.
        alerts.sheets.clear();
        makeDelegate();
        // The counters are cleared after makeDelegate() and not before, because destroying a
        // delegate can itself stop system audio and add to the count.
        exits = 0;
        systemAudioStops = 0;
        launch();
        reach(c.status);
        delegate->requestTermination();
        // In setup there is no recording to ask about, so the quit goes through without a sheet.
        if (c.status != Status::setup) {
            ASSERT_EQ(alerts.frontMessage(), "Do you want to keep this recording?");
            alerts.answer(c.button);
        }
        EXPECT_EQ(exits, c.terminatesAtOnce ? 1 : 0);
        if (c.viewing != ViewingAnswer::none) {
            // The kept recording ends when the fake is told to finish; that opens the viewing
            // window, which asks its own question because a quit is waiting.
            session->finish();
            ASSERT_EQ(delegate->viewingWindows().size(), 1u);
            EXPECT_EQ(exits, 0) << "quit before the kept recording was saved or deleted";
            ASSERT_TRUE(viewingAlerts.answer);
            // On the viewing window's sheet the third button is Delete and the second is Cancel.
            viewingAlerts.answer(c.viewing == ViewingAnswer::deleteIt ? ModalResponse::AlertThirdButton
                                                                      : ModalResponse::AlertSecondButton);
            if (c.viewing == ViewingAnswer::deleteIt) {
                EXPECT_FALSE(QFile::exists(session->moviePath));
            }
        }
        EXPECT_EQ(exits, c.terminates ? 1 : 0);
        EXPECT_EQ(systemAudioStops, c.terminates ? 1 : 0);
        delegate->requestTermination(); // a second quit: the work is never done twice
        delegate.reset();
        // Every row ends with one stop. After a completed quit the count is already 1, and neither
        // the second request nor the destruction adds to it; after a cancelled quit it goes from 0
        // to 1 by the time the delegate is gone.
        EXPECT_EQ(systemAudioStops, 1);
        // Without this the next row's check for a pending question could pass on the old
        // completion, which belongs to a delegate that no longer exists.
        viewingAlerts.answer = nullptr;
    }
}

TEST_F(AppDelegateTest, ClosingTheLastWindowIsAQuitRequest)
{
    launch();
    reach(Status::recording);
    // Closing the window while recording asks the same question as Quit, and Cancel has to leave
    // both the window and the recording as they were.
    delegate->sessionWindowController().window()->close();
    ASSERT_EQ(alerts.frontMessage(), "Do you want to keep this recording?");
    alerts.answer(ModalResponse::AlertSecondButton);
    EXPECT_TRUE(delegate->sessionWindowController().isWindowVisible());
    EXPECT_EQ(exits, 0);

    // The cancelled close left the recording running, so this press stops it.
    sessionWindow().startStopRecording();
    session->finish(); // a viewing window is open: closing the session window quits nothing
    delegate->sessionWindowController().window()->close();
    // Lets work queued by the close run first; otherwise a quit still waiting in the queue would
    // be missed by the next check.
    drainMainQueue();
    EXPECT_EQ(exits, 0);
    viewingErrors.shown.clear();
    ASSERT_EQ(delegate->viewingWindows().size(), 1u);
    viewingWindow(*delegate, 0).window()->close();
    ASSERT_TRUE(viewingAlerts.answer);
    viewingAlerts.answer(ModalResponse::AlertThirdButton);
    // The exit does not have to come within the answer itself, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
    EXPECT_TRUE(delegate->viewingWindows().empty());
}

TEST_F(AppDelegateTest, NewSessionValidationAndViewingWindowPlacement)
{
    launch();
    // Asks again at each call, because the answer changes with the status and with the window
    // being open: no in setup, yes while recording, and yes again once the session window is
    // closed.
    const auto newSession = [&] { return delegate->validateUserInterfaceItem("newSession:", true).enabled; };
    EXPECT_FALSE(newSession());
    reach(Status::recording);
    EXPECT_TRUE(newSession());
    delegate->performAction("newSession:");
    ASSERT_EQ(alerts.frontMessage(), "Do you want to keep this recording?");
    alerts.answer(ModalResponse::AlertFirstButton);
    session->finish();
    ASSERT_EQ(delegate->viewingWindows().size(), 1u);
    QWidget* first = viewingWindow(*delegate, 0).window();
    // The viewing window opens 20 points right of and below the session window: with that one at
    // (100, 80), this one is at (120, 100).
    EXPECT_EQ(first->frameGeometry().topLeft(),
              delegate->sessionWindowController().window()->frameGeometry().topLeft() + QPoint(20, 20));

    delegate->sessionWindowController().window()->close();
    drainMainQueue();
    EXPECT_TRUE(newSession());
    // It opens at the movie's size, not at the preview's, and keeps it once the movie has been read.
    ASSERT_TRUE(qmotest::makeTestMovie(folder.filePath("other.mov"), {640, 480}, 1, {1}));
    // The preview size given here, 760 by 570, differs from the movie's 640 by 480, so the
    // player's size shows which of the two was used. The error passed along must reach the user
    // once.
    delegate->openViewingWindow(QUrl::fromLocalFile(folder.filePath("other.mov")), {}, {760, 570}, false,
                                platform::Error("Output", 5));
    ASSERT_EQ(delegate->viewingWindows().size(), 2u);
    QWidget* second = viewingWindow(*delegate, 1).window();
    const auto* player = viewingWindow(*delegate, 1).playerView();
    EXPECT_EQ(player->size(), QSize(640, 480));
    // A presentation size means that the movie has been read. The size is compared again
    // afterwards, because that is the moment when a late resize would come.
    ASSERT_TRUE(
        waitUntil([&] { return !viewingWindow(*delegate, 1).player()->presentationSize().isEmpty(); }));
    EXPECT_EQ(player->size(), QSize(640, 480));
    // With the session window closed, the new window is centred on the screen. The limit is on the
    // sum of both offsets: 2 across and 2 down still passes.
    EXPECT_LE((second->frameGeometry().center() - QApplication::primaryScreen()->availableGeometry().center())
                  .manhattanLength(),
              4);
    // Counts errors of this domain alone, since the first viewing window may have reported others
    // to the same fake.
    const auto outputErrors =
        std::count_if(viewingErrors.shown.begin(), viewingErrors.shown.end(),
                      [](const platform::Error& error) { return error.domain() == "Output"; });
    EXPECT_EQ(outputErrors, 1);

    // Its menu bar: the application's menu, then File with Save and Delete.
    auto* menuBar = qobject_cast<QMenuBar*>(second->layout()->menuBar());
    ASSERT_TRUE(menuBar);
    const QList<QAction*> menus = menuBar->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "Quillmote Orvanta");
    EXPECT_EQ(menus[1]->text(), "File");
    EXPECT_EQ(menus[1]->menu(), viewingWindow(*delegate, 1).fileMenu());

    // Closing a viewing window takes exactly that one out of the list.
    viewingWindow(*delegate, 0).deleteRecording();
    // Removal is not immediate, so the test waits. The second window then moves up to index 0,
    // which its pointer confirms.
    ASSERT_TRUE(waitUntil([&] { return delegate->viewingWindows().size() == 1; }));
    EXPECT_EQ(viewingWindow(*delegate, 0).window(), second);
}

TEST(UnixSignalWatcher, TerminationSignalsArriveOnTheMainThread)
{
    // The watcher must exist before the signals are raised, because the default action of both
    // ends the process.
    UnixSignalWatcher watcher({SIGTERM, SIGINT});
    QList<int> received;
    QObject::connect(&watcher, &UnixSignalWatcher::signalReceived,
                     [&](int number) { received.append(number); });
    ::raise(SIGTERM);
    ::raise(SIGINT);
    // The signals are reported through the event loop and not from within raise(), so the loop has
    // to run before they can be counted.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT}));
}

// Two starts at once: neither reaches a running instance, the first becomes it, and the second must
// leave its socket alone and reach it.
TEST(RunningInstance, TwoStartsTogetherMakeOneInstance)
{
    QTemporaryDir runtime;
    // A runtime folder of the test's own keeps it from reaching an application that really runs,
    // or another test.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QTemporaryDir bundles;
    QDir().mkpath(bundles.filePath("A.app"));
    RunningInstance first(bundles.filePath("A.app"));
    RunningInstance second(bundles.filePath("A.app"));
    // Both ask before either listens, as two simultaneous starts would, and both find nobody.
    EXPECT_FALSE(first.activateRunningInstance(500));
    EXPECT_FALSE(second.activateRunningInstance(500));
    ASSERT_TRUE(first.listen());
    // Losing the race must not remove the winner's socket; the third start below proves that the
    // first can still be reached.
    EXPECT_FALSE(second.listen());
    int activations = 0;
    QObject::connect(&first, &RunningInstance::activationRequested, [&] { ++activations; });

    std::atomic<int> claimed = -1;
    // The claim waits for an answer from the first instance, which needs this thread's event loop,
    // so it runs on a thread of its own while waitUntil() keeps the loop going. The value -1 means
    // no result yet.
    std::thread third([&] { claimed = int(RunningInstance(bundles.filePath("A.app")).claim(5000)); });
    waitUntil([&] { return claimed >= 0; });
    third.join();
    EXPECT_EQ(claimed, int(RunningInstance::Claim::activatedRunningInstance));
    EXPECT_EQ(activations, 1);
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(RunningInstance, ASecondStartActivatesTheFirst)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QTemporaryDir bundles;
    QDir().mkpath(bundles.filePath("A.app"));
    QDir().mkpath(bundles.filePath("B.app"));
    RunningInstance first(bundles.filePath("A.app"));
    EXPECT_FALSE(first.activateRunningInstance(500)); // nobody runs yet
    ASSERT_TRUE(first.listen());
    int activations = 0;
    QObject::connect(&first, &RunningInstance::activationRequested, [&] { ++activations; });

    const auto startAgain = [&](const QString& bundle) {
        std::atomic<int> answer = -1;
        std::thread second([&] { answer = RunningInstance(bundle).activateRunningInstance(2000) ? 1 : 0; });
        waitUntil([&] { return answer >= 0; });
        // The thread writes to a local variable of this lambda, so it must end before the lambda
        // returns.
        second.join();
        return answer == 1;
    };
    // The same bundle spelled differently: the path leads down into Contents and back up, and must
    // still find the first instance.
    EXPECT_TRUE(startAgain(bundles.filePath("A.app/Contents/..")));
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(startAgain(bundles.filePath("B.app"))); // another bundle is another application
    EXPECT_EQ(activations, 1);
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
