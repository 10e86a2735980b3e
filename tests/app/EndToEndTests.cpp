// The whole application in one process: the real delegate, session window, recording engine and viewing
// window, with the test camera and the microphones of a private sound server. The sheets are answered
// by the test in place of the user.
#include "app/AppDelegate.h"
#include "app/ApplicationServices.h"
#include "app/EngineModule.h"
#include "app/RunningInstance.h"
#include "app/StandardApplicationEngine.h"
#include "app/session/DeferredSession.h"
#include "app/session/SessionOutputInfoPanel.h"
#include "app/session/SessionWindowController.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/UrlAsset.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Player.h"
#include "recording/RecordingClock.h"
#include "recording/SessionController.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/session/SessionTestFakes.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"
#include "tests/support/TestMovie.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

using namespace apptest;
using namespace std::chrono_literals;
using platform::ModalResponse;
using qmotest::PulseTestServer;
using Status = SessionWindowModel::Status;

namespace {

// The built application bundle; the build folder comes from a macro and is joined to the name at
// compile time, so the bundle has to be built before these tests run.
const QString bundlePath = QStringLiteral(QMO_BUILD_DIR "/Quillmote Orvanta.app");

// Runs the real application on a sound server shared by the suite and a delegate made anew for
// each test. The alerts, the error and save panels, the defaults, the bundle and the update
// controller are the services replaced, so a test can answer the questions and read the files that
// result.
class EndToEndTest : public testing::Test {
protected:
    // Runs once for each suite. Screenshots inherits it, so a process that runs both suites comes
    // here twice and starts a server each time.
    static void SetUpTestSuite()
    {
        qmotest::TestCameraProvider::registerProvider();
        // A server of each test process's own: the cases run in parallel.
        const QString folder =
            QStringLiteral(QMO_BUILD_DIR "/e2e-%1").arg(QCoreApplication::applicationPid());
        // Ownership goes to a static pointer, because the server has to outlive the single
        // fixtures; TearDownTestSuite() deletes it.
        sound = PulseTestServer::startPrivate(folder).release();
        ASSERT_TRUE(sound && sound->isRunning());
        // Has to come before the first delegate is made, so that the engine opens its devices on
        // the private server and not on the user's.
        sound->useForThisProcess();
    }
    static void TearDownTestSuite()
    {
        delete sound;
        sound = nullptr;
    }

    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", folder.filePath("cache").toUtf8()); // the temporary movies
        defaults = std::make_shared<platform::UserDefaults>(folder.filePath("defaults.conf"));
        bundle = std::make_unique<platform::Bundle>(bundlePath);
        ASSERT_TRUE(bundle->infoDictionary().contains("CFBundleIdentifier")) << "build the bundle first";
        makeDelegate();
    }

    void TearDown() override
    {
        // The delegate goes while the fakes and services it uses still exist. The queue is drained
        // afterwards, so that work posted during its destruction runs before the fixture's members
        // disappear.
        delegate.reset();
        drainMainQueue();
    }

    // Makes and launches a delegate, replacing an earlier one. The defaults stay the same object,
    // so settings saved by one delegate are there for the next.
    void makeDelegate()
    {
        // The old delegate was made from the old services, so it is destroyed before they are
        // replaced.
        delegate.reset();
        services = std::make_unique<ApplicationServices>([this] { ++exits; }, module);
        AppDelegate::Services made = services->services();
        made.alerts = &alerts;
        made.viewingPresenters = {&viewingAlerts, &viewingErrors, &savePanels};
        made.defaults = defaults;
        made.bundle = bundle.get();
        made.makeUpdateController = {}; // no update server here
        delegate = std::make_unique<AppDelegate>(std::move(made));
        defaults->setValue("countdownSeconds", 1); // read when the window loads
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(window().isWindowVisible());
        // The session starts once the window has painted.
        ASSERT_TRUE(waitUntil([&] { return window().isEngineStarted(); }));
        // The delegate's session is a wrapper whose real session is made later, so the cast to the
        // engine's controller has to wait until the window reports the engine started. A wrong
        // type throws here instead of leaving a bad pointer.
        auto& deferred = dynamic_cast<DeferredSession&>(delegate->session());
        ASSERT_TRUE(deferred.isMade());
        engine = &dynamic_cast<SessionController&>(deferred.session());
    }

    SessionWindowController& window() { return delegate->sessionWindowController(); }
    SessionControlling& session() { return delegate->session(); }
    // The session behind the window, for what only the engine knows: its clock's entries.
    RecordingClock& recordingClock() { return engine->recordingClock(); }

    // Opens a device menu as the user would and picks the item with that title.
    void choose(QMenu* menu, const QString& title)
    {
        // Opening the menu is what brings its items up to date, so the signal is sent before the
        // list is read.
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text() == title) {
                action->trigger();
                // Returns at once, because triggering an item may change the menu being walked
                // through.
                return;
            }
        FAIL() << "no item " << title.toStdString() << " in the menu";
    }

    // Puts the session on the test camera, one microphone and 720p, and returns when video
    // arrives. Each choice is made only if it is not in effect yet, since a delegate made later in
    // the same test can start with the devices already chosen.
    void chooseDevices()
    {
        const auto configuration = session().configuration();
        ASSERT_TRUE(configuration);
        if (configuration->cameraDeviceUID != qmotest::TestCameraProvider::DefaultCameraID)
            choose(window().menuCameras(), qmotest::TestCameraProvider::DefaultCameraName);
        if (session().configuration()->audioDeviceConfigs.isEmpty())
            choose(window().menuMicrophones(), "Test Microphone");
        EXPECT_EQ(session().configuration()->cameraDeviceUID, qmotest::TestCameraProvider::DefaultCameraID);
        ASSERT_EQ(session().configuration()->audioDeviceConfigs.size(), 1);
        EXPECT_EQ(session().configuration()->audioDeviceConfigs[0].deviceUID,
                  PulseTestServer::MicrophoneSource);
        if (session().configuration()->resolution != SessionConfiguration::VideoResolution::hd720) {
            // 720p through the output sheet, so that a loaded machine keeps up with the encoder.
            window().performAction("showOutputInfo:");
            auto* panel = window().window()->findChild<SessionOutputInfoPanel*>();
            ASSERT_NE(panel, nullptr);
            // The enum value serves as the index, so the popup's entries must stand in the order
            // of the enum.
            panel->videoPopup()->setCurrentIndex(int(SessionConfiguration::VideoResolution::hd720));
            panel->ok();
            ASSERT_TRUE(waitUntil([&] {
                return session().configuration()->resolution == SessionConfiguration::VideoResolution::hd720;
            }));
        }
        // The dimensions stay empty until the camera delivers, so a positive width means that
        // there is a picture to record.
        ASSERT_TRUE(waitUntil([&] { return session().videoDimensions().width() > 0; }));
    }

    QToolButton* recordButton()
    {
        return window().window()->findChild<QToolButton*>("toolbarStatusRecordingButton");
    }
    QToolButton* pauseButton()
    {
        return window().window()->findChild<QToolButton*>("toolbarPauseResumeButton");
    }

    // Before a recording starts the time is not valid and counts as 0, so a wait for "more than
    // 0.3" simply goes on waiting.
    double recordedSeconds()
    {
        const platform::MediaTime recorded = session().recordingState().recordedTime;
        return recorded.isValid() ? recorded.seconds() : 0.0;
    }

    // Brings the launched session to the given status through the real record button. Countdown
    // mode is switched on for countingDown alone; the other statuses start recording at once.
    void reach(Status status)
    {
        defaults->setValue("showCountdownBeforeRecording", status == Status::countingDown);
        if (status == Status::setup)
            return;
        recordButton()->click();
        if (status == Status::countingDown) {
            // Checked straight after the click and without waiting, because the countdown lasts
            // just one second and then turns into a recording.
            ASSERT_EQ(window().status(), Status::countingDown);
            return;
        }
        // A little is recorded before going on, so that a stop or a quit that follows has a movie
        // to deal with.
        ASSERT_TRUE(waitUntil([&] { return recordedSeconds() > 0.3; }));
        if (status == Status::stopping)
            recordButton()->click();
        ASSERT_EQ(window().status(), status);
    }

    static inline PulseTestServer* sound = nullptr;
    QTemporaryDir folder;
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<platform::Bundle> bundle;
    sessiontest::QueuedAlerts alerts;
    FakeAlerts viewingAlerts;
    FakeErrors viewingErrors;
    FakeSavePanels savePanels;
    int exits = 0;
    // The order of these members matters: the module refers to the engine, the services are made
    // from the module and the delegate from the services. Destruction runs the other way, delegate
    // first.
    StandardApplicationEngine linkedEngine;
    EngineModule module{linkedEngine};
    std::unique_ptr<ApplicationServices> services;
    std::unique_ptr<AppDelegate> delegate;
    SessionController* engine = nullptr; // the delegate's
};

TEST_F(EndToEndTest, RecordWithCountdownPauseResumeStopAndSave)
{
    chooseDevices();
    // The tone gives the microphone something to hear: the test goes on only when the level meter
    // rises above -100, so the sound is flowing before the recording begins.
    ASSERT_TRUE(PulseTestServer::writeToneWav(folder.filePath("tone.wav"), 440, 30));
    auto tone = sound->startPlaying(folder.filePath("tone.wav"));
    // The sound server's sources start delivering up to 1.4 s after they are opened.
    ASSERT_TRUE(waitUntil([&] { return session().audioLevels().left > -100.0f; }, 30s));
    defaults->setValue("showCountdownBeforeRecording", true);
    recordButton()->click();
    EXPECT_EQ(window().status(), Status::countingDown);
    // A second click during the countdown must not be possible.
    EXPECT_FALSE(recordButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return window().status() == Status::recording; }));
    ASSERT_TRUE(waitUntil([&] { return recordedSeconds() >= 1.0; }));
    pauseButton()->click();
    const double atPause = recordedSeconds();
    // Measures real time from the pause entry, the last one in the clock's list, so at least 0.7 s
    // pass in which the recorded time must not move.
    ASSERT_TRUE(waitUntil([&] {
        return (platform::HostClock::system().now() - recordingClock().entries().back().hostTime) > 700ms;
    }));
    EXPECT_NEAR(recordedSeconds(), atPause, 0.001); // the clock stands still while paused
    pauseButton()->click();
    // At least 1.0 s was recorded before the pause and 1.0 s comes after it, so the movie should
    // run for 2 s or more, without the pause.
    ASSERT_TRUE(waitUntil([&] { return recordedSeconds() >= atPause + 1.0; }));
    recordButton()->click();
    EXPECT_EQ(window().status(), Status::stopping);
    // The stop entry holds the recorded time with the pause taken out. It is the length against
    // which each reading of the movie is compared.
    const RecordingClock::Entry stop = recordingClock().entries().back();
    ASSERT_EQ(stop.action, RecordingClock::Action::stop);
    const double recorded = stop.recordingTime.seconds();
    // One video frame, and the sound encoder's last frame, which it pads to its full 1024 samples.
    const double tolerance = 1.0 / 30.0 + 1024.0 / 48000.0 + 1e-3;

    ASSERT_TRUE(waitUntil([&] { return delegate->viewingWindows().size() == 1; }, 60s));
    EXPECT_EQ(window().status(), Status::setup);
    ViewingWindowController& viewing = viewingWindow(*delegate, 0);
    // The text after the check is evaluated on failure alone, so front() is not called on an empty
    // list.
    ASSERT_TRUE(viewingErrors.shown.isEmpty())
        << viewingErrors.shown.front().localizedDescription().toStdString() << " "
        << viewingErrors.shown.front().localizedFailureReason().toStdString();
    // The temporary movie is measured before the save, so that a wrong length can be traced either
    // to the recording or to the saving.
    const qmotest::ProbedMovie recording = qmotest::probeMovie(viewing.movieURL().toLocalFile());
    EXPECT_NEAR(recording.durationSeconds, recorded, tolerance) << "the temporary movie";
    const QString saved = folder.filePath("Saved.mp4");
    viewing.saveRecording();
    // The fake panel keeps the completion and shows nothing; calling it with OK and a file stands
    // for the user's choice and starts the save.
    ASSERT_TRUE(savePanels.answer);
    savePanels.answer(ModalResponse::OK, QUrl::fromLocalFile(saved));
    ASSERT_TRUE(
        waitUntil([&] { return viewing.status() == ViewingWindowController::Status::isFinalized; }, 120s));
    ASSERT_TRUE(viewingErrors.shown.isEmpty())
        << viewingErrors.shown.front().localizedDescription().toStdString();

    // The saved file is read twice, by the probe here and by the application's own asset loader
    // below. Both must find one video and one audio track and the same length.
    const qmotest::ProbedMovie movie = qmotest::probeMovie(saved);
    ASSERT_TRUE(movie.ok);
    ASSERT_EQ(movie.ofType("video").size(), 1u);
    EXPECT_EQ(movie.ofType("video").front().codec, "h264");
    ASSERT_EQ(movie.ofType("audio").size(), 1u);
    EXPECT_NEAR(movie.durationSeconds, recorded, tolerance);
    const auto contents = platform::UrlAsset(QUrl::fromLocalFile(saved)).load(); // GStreamer's reading
    ASSERT_TRUE(contents.ok());
    EXPECT_EQ(contents.value().tracks.size(), 2);
    EXPECT_NEAR(double(contents.value().durationNs) / 1e9, recorded, tolerance);
}

// The keyboard alone: Ctrl+R starts after the countdown, then pauses and resumes, Ctrl+. stops, and in the
// viewing window Ctrl+S saves. No menu is opened, so each shortcut works only if its item follows the status.
TEST_F(EndToEndTest, TheKeyboardAloneRecordsPausesResumesStopsAndSaves)
{
    chooseDevices();
    ASSERT_TRUE(PulseTestServer::writeToneWav(folder.filePath("tone.wav"), 440, 30));
    auto tone = sound->startPlaying(folder.filePath("tone.wav"));
    ASSERT_TRUE(waitUntil([&] { return session().audioLevels().left > -100.0f; }, 30s));
    defaults->setValue("showCountdownBeforeRecording", true);
    // Qt delivers a window's shortcut when that window is active, so the target is activated
    // before each key press.
    const auto press = [](QWidget* target, Qt::Key key) {
        target->activateWindow();
        QApplication::setActiveWindow(target);
        QTest::keyClick(target, key, Qt::ControlModifier);
    };
    // Reads the newest entry of the recording clock, which shows what a key press did without
    // relying on the window's status.
    const auto lastAction = [&] { return recordingClock().entries().back().action; };
    QMainWindow* sessionWindow = window().window();

    press(sessionWindow, Qt::Key_R);
    ASSERT_EQ(window().status(), Status::countingDown);
    ASSERT_TRUE(waitUntil([&] { return window().status() == Status::recording; }));
    ASSERT_TRUE(waitUntil([&] { return recordedSeconds() >= 0.8; }));
    // The same key now pauses, and pressed once more it resumes; the status decides which.
    press(sessionWindow, Qt::Key_R);
    EXPECT_EQ(lastAction(), RecordingClock::Action::pause);
    press(sessionWindow, Qt::Key_R);
    EXPECT_EQ(lastAction(), RecordingClock::Action::resume);
    // The recorded time goes on from the pause, so 1.6 s in total means that about 0.8 s was added
    // after the resume.
    ASSERT_TRUE(waitUntil([&] { return recordedSeconds() >= 1.6; }));
    press(sessionWindow, Qt::Key_Period);
    EXPECT_EQ(window().status(), Status::stopping);
    ASSERT_EQ(lastAction(), RecordingClock::Action::stop);
    // Taken from the stop entry before the viewing window opens, as the length expected of the
    // saved movie.
    const double recorded = recordingClock().entries().back().recordingTime.seconds();

    ASSERT_TRUE(waitUntil([&] { return delegate->viewingWindows().size() == 1; }, 60s));
    ViewingWindowController& viewing = viewingWindow(*delegate, 0);
    press(viewing.window(), Qt::Key_S);
    ASSERT_TRUE(savePanels.answer) << "Ctrl+S did not ask where to save";
    const QString saved = folder.filePath("Keys.mp4");
    savePanels.answer(ModalResponse::OK, QUrl::fromLocalFile(saved));
    ASSERT_TRUE(
        waitUntil([&] { return viewing.status() == ViewingWindowController::Status::isFinalized; }, 120s));
    const qmotest::ProbedMovie movie = qmotest::probeMovie(saved);
    ASSERT_TRUE(movie.ok);
    EXPECT_EQ(movie.ofType("audio").size(), 1u);
    // The same allowance as in the test above, about 0.056 s: one video frame, one padded sound
    // frame and a millisecond.
    EXPECT_NEAR(movie.durationSeconds, recorded, 1.0 / 30.0 + 1024.0 / 48000.0 + 1e-3);
}

// A quit while a recording is being saved waits for the saved movie, then ends: nothing unfinished is
// left beside it, and the temporary recording is gone. An update may not end the application meanwhile.
TEST_F(EndToEndTest, AQuitDuringASaveEndsOnceTheMovieIsSaved)
{
    chooseDevices();
    reach(Status::recording);
    recordButton()->click();
    ASSERT_TRUE(waitUntil([&] { return delegate->viewingWindows().size() == 1; }, 60s));
    ViewingWindowController& viewing = viewingWindow(*delegate, 0);
    // The path is noted now, because the window that knows it may be gone by the time the file's
    // removal is checked.
    const QString recording = viewing.movieURL().toLocalFile();
    // An empty folder for the saved movie alone, so that its listing shows whatever else the save
    // leaves behind.
    const QDir saves(folder.filePath("saves"));
    ASSERT_TRUE(saves.mkpath("."));
    viewing.saveRecording();
    ASSERT_TRUE(savePanels.answer);
    savePanels.answer(ModalResponse::OK, QUrl::fromLocalFile(saves.filePath("Quit.mp4")));
    // The save has begun but not ended. The checks down to the exit count rely on that, which is
    // why none of them waits.
    ASSERT_TRUE(viewing.isSaving());
    EXPECT_FALSE(delegate->mayTerminateNow());
    std::optional<bool> mayTerminate;
    // This asks on behalf of something else that wants to end the application. The answer must be
    // there at once and must be no; an optional tells "no" from "not answered".
    delegate->askToTerminate([&](bool answer) { mayTerminate = answer; });
    EXPECT_EQ(mayTerminate, false);

    // Unlike that question, a quit by the user is remembered: it does nothing yet and is carried
    // out when the save ends.
    delegate->requestTermination();
    EXPECT_EQ(exits, 0) << "the quit cut the save off";
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }, 120s));
    EXPECT_TRUE(viewingErrors.shown.isEmpty());
    // Hidden files are listed too, so a partial file under a dotted name would also be noticed.
    EXPECT_EQ(saves.entryList(QDir::Files | QDir::Hidden), QStringList{"Quit.mp4"});
    EXPECT_TRUE(qmotest::probeMovie(saves.filePath("Quit.mp4")).ok);
    EXPECT_FALSE(QFile::exists(recording));
}

// Microphones of every kind the sound server offers, each chosen in the Microphones menu in turn,
// record the whole recorded time into the temporary movie.
TEST_F(EndToEndTest, EveryKindOfMicrophoneChosenInTheMenuRecordsWhole)
{
    chooseDevices();
    // The tone runs for 120 s because one playback has to last through all five microphones.
    ASSERT_TRUE(PulseTestServer::writeToneWav(folder.filePath("tone.wav"), 440, 120));
    auto tone = sound->startPlaying(folder.filePath("tone.wav"));
    const QStringList kinds{"Sine source at 440 Hz", "Remapped Sine Microphone", "Microphone at 44.1 kHz",
                            "Mono Float Microphone", "Suspended Microphone"};
    for (const QString& kind : kinds) {
        SCOPED_TRACE(kind.toStdString());
        // Choosing a microphone replaces the one before, so the configuration must still hold
        // exactly one.
        choose(window().menuMicrophones(), kind);
        ASSERT_EQ(session().configuration()->audioDeviceConfigs.size(), 1);
        // The meter shows the new microphone's floor until its first samples come: wait for the floor,
        // then for its sound (a microphone that answers at once may skip the floor).
        waitUntil([&] { return session().audioLevels().left < -100.0f; }, 3s);
        ASSERT_TRUE(waitUntil([&] { return session().audioLevels().left > -100.0f; }, 30s));
        // The viewing windows of earlier rounds stay open, so each round waits for one more than
        // it found.
        const size_t viewed = delegate->viewingWindows().size();
        reach(Status::recording);
        ASSERT_TRUE(waitUntil([&] { return recordedSeconds() >= 2.5; }));
        recordButton()->click();
        const double recorded = recordingClock().entries().back().recordingTime.seconds();
        ASSERT_TRUE(waitUntil([&] { return delegate->viewingWindows().size() == viewed + 1; }, 60s));

        // The newest viewing window is the last in the list.
        const qmotest::ProbedMovie movie = qmotest::probeMovie(
            viewingWindow(*delegate, delegate->viewingWindows().size() - 1).movieURL().toLocalFile());
        ASSERT_TRUE(movie.ok);
        // The sound track's own length is measured, since a sound track that is too short could
        // hide behind a full-length picture. The allowance is 0.020 + 0.0213 + 0.001, about 0.042
        // s.
        ASSERT_EQ(movie.ofType("audio").size(), 1u);
        // Within one buffer of the sound server (20 ms) and the sound encoder's padded last frame.
        EXPECT_NEAR(movie.ofType("audio").front().durationSeconds, recorded, 0.020 + 1024.0 / 48000.0 + 1e-3);
    }
}

// Quit in each status with each answer, on the real engine: Save keeps the application running until the
// recording's viewing window has been dealt with, Delete removes the temporary movie and quits, Cancel
// keeps everything.
TEST_F(EndToEndTest, QuitTable)
{
    // One row of the table; quits is the outcome after the viewing window's question, if one
    // appears, has been answered with Delete.
    struct Case {
        Status status;
        int button;
        bool quits;
    };
    // The buttons are Save, Cancel and Delete in that order. Save while recording counts as
    // quitting, because the loop then answers the viewing window with Delete; Save during the
    // countdown does not quit, since the recording is still to come.
    const Case cases[] = {
        {Status::setup, 0, true},
        {Status::countingDown, ModalResponse::AlertFirstButton, false},
        {Status::countingDown, ModalResponse::AlertSecondButton, false},
        {Status::countingDown, ModalResponse::AlertThirdButton, true},
        {Status::recording, ModalResponse::AlertFirstButton, true},
        {Status::recording, ModalResponse::AlertSecondButton, false},
        {Status::recording, ModalResponse::AlertThirdButton, true},
        {Status::stopping, ModalResponse::AlertFirstButton, true},
        {Status::stopping, ModalResponse::AlertSecondButton, false},
        {Status::stopping, ModalResponse::AlertThirdButton, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << SessionWindowModel::statusName(c.status).toStdString() << " " << c.button);
        alerts.sheets.clear();
        // A completion left from the row before would satisfy the check for a pending question and
        // would call into a window that is gone.
        viewingAlerts.answer = nullptr;
        makeDelegate();
        // Cleared after the delegate has been replaced, so that nothing done by the old one is
        // counted for this row.
        exits = 0;
        chooseDevices();
        reach(c.status);
        // Read before the quit, while the session still knows its file; it may be empty, and then
        // no file is checked for.
        const auto movie = session().movieURL();
        delegate->requestTermination();
        if (c.status != Status::setup) {
            ASSERT_EQ(alerts.frontMessage(), "Do you want to keep this recording?");
            alerts.answer(c.button);
        }
        // Whether this row leads to a viewing window: Save must have been chosen, and the
        // recording must already have begun.
        const bool saved = c.button == ModalResponse::AlertFirstButton &&
                           (c.status == Status::recording || c.status == Status::stopping);
        if (saved) {
            ASSERT_TRUE(waitUntil([&] { return delegate->viewingWindows().size() == 1; }, 60s));
            EXPECT_EQ(exits, 0) << "quit before the kept recording was saved or deleted";
            ASSERT_TRUE(viewingAlerts.answer);
            viewingAlerts.answer(ModalResponse::AlertThirdButton);
        }
        EXPECT_EQ(exits, c.quits ? 1 : 0);
        // Delete on the sheet must remove the temporary movie as well as quit.
        if (c.button == ModalResponse::AlertThirdButton && movie) {
            EXPECT_FALSE(QFile::exists(movie->toLocalFile()));
        }
        if (c.status == Status::countingDown && !c.quits) {
            // The countdown still runs to its end and starts the recording it was started for.
            ASSERT_TRUE(waitUntil([&] { return window().status() == Status::recording; }));
        }
    }
}

// A device's name is shown as it is: an "&" in it is no mnemonic mark.
TEST_F(EndToEndTest, DeviceMenusShowAnAmpersandInADevicesName)
{
    const QString uniqueID = QStringLiteral("usb-Qmo_Ampersand_Camera-video-index0");
    qmotest::TestCameraProvider::addCamera(uniqueID, QStringLiteral("Capture & Stream"));
    QMenu* menu = window().menuCameras();
    QAction* found = nullptr;
    // The camera is added while the application runs, so it may not be in the menu the first time.
    // Each try opens the menu again and looks for it.
    ASSERT_TRUE(waitUntil([&] {
        emit menu->aboutToShow();
        const QList<QAction*> items = menu->actions();
        // Searches for the part of the name without the ampersand, because the stored title may
        // hold it doubled.
        const auto item = std::find_if(items.begin(), items.end(), [](QAction* action) {
            return action->text().contains(QStringLiteral("Stream"));
        });
        found = item == items.end() ? nullptr : *item;
        return found != nullptr;
    }));
    // Qt reads "&&" in a title as one visible "&" and drops a single one, so a title that was not
    // escaped would lose it here.
    EXPECT_EQ(found->iconText(), "Capture & Stream"); // what the menu shows, as Qt reads the title
    found->trigger();
    EXPECT_EQ(session().configuration()->cameraDeviceUID, uniqueID);
    // The provider is shared by the whole process, so the camera is taken out again for the tests
    // that follow.
    qmotest::TestCameraProvider::removeCamera(uniqueID);
}

// The system-audio gain slider sets the gain and saves it, and leaves the window's size alone; turning
// system audio off, or quitting, puts the user's output back.
TEST_F(EndToEndTest, SystemAudioGainSliderSetsTheGainAndTheOutputComesBack)
{
    ASSERT_EQ(sound->defaultSinkName(), PulseTestServer::SpeakersSink);
    choose(window().menuSystemAudio(), "Record System Audio");
    ASSERT_TRUE(session().configuration()->systemAudio);
    // The default output moves to the loopback sink some time after the click, hence the wait on
    // the server's own answer.
    ASSERT_TRUE(waitUntil([&] { return sound->defaultSinkName() == PulseTestServer::LoopbackSink; }, 30s));
    // The menu is opened again, so that the slider looked up next belongs to its present contents.
    emit window().menuSystemAudio()->aboutToShow();
    auto* slider = window().menuSystemAudio()->findChild<QSlider*>("changedSystemGain:");
    ASSERT_NE(slider, nullptr);
    // An unusual size, so that a layout which resets the window to its preferred size would be
    // caught.
    window().window()->resize(window().window()->size() + QSize(37, 23)); // the user's own size
    const QSize size = window().window()->size();
    // Drags the slider through its range in steps of a twentieth; with a maximum of 100 that is 0,
    // 5, 10 and so on. The maximum has to be at least 20, or the step would be 0.
    for (int value = 0; value <= slider->maximum(); value += slider->maximum() / 20)
        slider->setValue(value);
    // A quarter of the range must give a gain of 0.25, a value that a float holds exactly, so the
    // saved gain can be compared with == below.
    slider->setValue(slider->maximum() / 4);
    EXPECT_FLOAT_EQ(session().configuration()->systemAudioInputGain, 0.25f);
    EXPECT_EQ(window().window()->size(), size);
    // Saving may follow the change with a delay, so the defaults are read again until the value is
    // there.
    ASSERT_TRUE(waitUntil([&] {
        return loadSessionConfiguration(*defaults, defaultConfigurationKey)->systemAudioInputGain == 0.25f;
    }));
    EXPECT_EQ(sound->defaultSinkName(), PulseTestServer::LoopbackSink);

    choose(window().menuSystemAudio(), "Record System Audio"); // off again
    ASSERT_TRUE(waitUntil([&] { return sound->defaultSinkName() == PulseTestServer::SpeakersSink; }, 30s));

    // System audio is switched on once more, so that the quit finds an output to put back.
    choose(window().menuSystemAudio(), "Record System Audio");
    ASSERT_TRUE(waitUntil([&] { return sound->defaultSinkName() == PulseTestServer::LoopbackSink; }, 30s));
    delegate->requestTermination(); // nothing records: the application ends at once
    EXPECT_EQ(exits, 1);
    // Not waited for: the user's output has to be back by the time the quit returns, since a real
    // exit would leave no later moment for it.
    EXPECT_EQ(sound->defaultSinkName(), PulseTestServer::SpeakersSink)
        << "the output was not put back at the end";
}

// The session window in each status and a recording's viewing window, for tools/screenshots.sh.
class Screenshots : public EndToEndTest {};

TEST_F(Screenshots, SessionWindowInEachStatusAndAViewingWindow)
{
    const QString out = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
    const auto save = [&](QWidget* widget, const QString& name) {
        EXPECT_TRUE(widget->grab().save(QDir(out).filePath(name + ".png")));
    };
    chooseDevices();
    // Makes a condition that becomes true after the given time. Used with waitUntil(), it lets the
    // window go on painting, which a plain sleep would not.
    const auto after = [](std::chrono::milliseconds wait) {
        const auto start = platform::HostClock::system().now();
        return [start, wait] { return platform::HostClock::system().now() - start >= wait; };
    };
    // Both the canvas and a first camera frame must be there, or the first picture would show an
    // empty preview.
    ASSERT_TRUE(waitUntil([&] { return !window().canvasSize().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !delegate->session().preview().latestFrame().isNull(); }));
    QCoreApplication::processEvents(); // the frame's paint
    save(window().window(), "SessionWindowSetup");
    defaults->setValue("showCountdownBeforeRecording", true);
    recordButton()->click();
    ASSERT_TRUE(waitUntil(after(1600ms))); // the overlay's number shows a second after the start
    save(window().window(), "SessionWindowCountingDown");
    ASSERT_TRUE(waitUntil([&] { return window().status() == Status::recording; }));
    ASSERT_TRUE(waitUntil([&] { return recordedSeconds() >= 1.5; }));
    save(window().window(), "SessionWindowRecording");
    pauseButton()->click();
    ASSERT_TRUE(waitUntil(after(300ms))); // past the flash
    save(window().window(), "SessionWindowPaused");
    // Stops from the paused state; the next picture is taken at once, before the viewing window
    // opens.
    recordButton()->click();
    save(window().window(), "SessionWindowStopping");
    ASSERT_TRUE(waitUntil([&] { return delegate->viewingWindows().size() == 1; }, 60s));
    QWidget* viewing = viewingWindow(*delegate, 0).window();
    ASSERT_TRUE(viewingErrors.shown.isEmpty())
        << viewingErrors.shown.front().localizedDescription().toStdString();
    const auto probed = qmotest::probeMovie(viewingWindow(*delegate, 0).movieURL().toLocalFile());
    ASSERT_TRUE(probed.ok) << viewingWindow(*delegate, 0).movieURL().toLocalFile().toStdString();
    // The player needs the movie's size before it can show a picture, so the last grab waits for
    // it.
    ASSERT_TRUE(
        waitUntil([&] { return !viewingWindow(*delegate, 0).player()->presentationSize().isEmpty(); }));
    save(viewing, "ViewingWindowOfARecording");
}

TEST_F(EndToEndTest, ASecondLaunchActivatesTheFirst)
{
    QTemporaryDir runtime;
    // Set before the child's environment is copied below, so that both processes look for the
    // running instance in the same folder.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    RunningInstance first(bundlePath);
    ASSERT_TRUE(first.listen());
    int activations = 0;
    // Does what the application does when another start reaches it. The delegate is the context
    // object, so the connection ends with it.
    QObject::connect(&first, &RunningInstance::activationRequested, delegate.get(), [&] {
        ++activations;
        delegate->activate();
    });
    window().window()->close(); // the activation brings a session back
    ASSERT_TRUE(waitUntil([&] { return !window().isWindowVisible(); }));

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.start(bundlePath + "/Contents/MacOS/quillmote-orvanta", {});
    // Waits by running the event loop and not with waitForFinished(), because the first instance
    // has to answer the child from this very thread.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60s));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Handing over to the running application is a normal end for the second start, not an error.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(window().isWindowVisible());
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
