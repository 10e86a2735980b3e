/*
 * Takes the session window's model through setup, countdown, recording and stopping, and checks
 * what reaches the session, the view, the sheets and the application. The tests press the same
 * buttons as the user and play the other side themselves: countdown->end() starts the recording,
 * session->finish() delivers the movie, alerts->answer() closes a sheet. The model learns of
 * changes as the session's delegate. Preferences go through a defaults file in a temporary folder,
 * and table tests call SetUp() again so that a row does not inherit the last one's status.
 */
#include "app/session/SessionWindowModel.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ModalResponse.h"
#include "tests/app/session/SessionTestFakes.h"
#include "tests/support/MainQueue.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sessiontest;
using platform::ModalResponse;
using Status = SessionWindowModel::Status;
using namespace std::chrono_literals;

namespace {

const SessionConfiguration startingConfiguration = [] {
    SessionConfiguration configuration;
    configuration.cameraDeviceUID = QStringLiteral("cam-1");
    configuration.audioDeviceConfigs = {{QStringLiteral("mic-1"), 0.5f}};
    return configuration;
}();

class SessionWindowModelTest : public testing::Test {
protected:
    // Can run several times in one test, since the fakes, the defaults and the model are built
    // anew; the folder, its files and the manual clock's time carry over.
    void SetUp() override
    {
        // The old model goes first, because it holds bare pointers to the fakes that are replaced
        // next.
        model.reset();
        session = std::make_unique<FakeSession>(clock);
        view = std::make_unique<FakeView>();
        countdown = std::make_unique<FakeCountdown>();
        alerts = std::make_unique<QueuedAlerts>();
        application = std::make_unique<FakeApplication>();
        loopback = std::make_unique<FakeSystemAudioOffer>();
        authorization = std::make_unique<FakeAuthorization>();
        defaults = std::make_shared<platform::UserDefaults>(folder.filePath("defaults.conf"));
        // Saved before the model loads, or the window would open with some other configuration.
        saveSessionConfiguration(*defaults, defaultConfigurationKey, startingConfiguration);
        session->moviePath = folder.filePath("Quillmote Orvanta.mov");
        model = std::make_unique<SessionWindowModel>(SessionWindowModel::Dependencies{
            session.get(), view.get(), countdown.get(), alerts.get(), application.get(), loopback.get(),
            authorization.get(), defaults});
        model->windowDidLoad();
        model->windowDidShow();
    }

    void setCountdown(bool on) { defaults->setValue("showCountdownBeforeRecording", on); }

    // Brings the window to a status through the user's own road.
    void reach(Status status)
    {
        // The countdown is switched on for one status alone; for the others a press of the button
        // starts recording at once, and a second press stops it. The session's finish() is not
        // called, so stopping lasts.
        setCountdown(status == Status::countingDown);
        if (status == Status::setup)
            return;
        model->startStopRecording();
        if (status == Status::stopping)
            model->startStopRecording();
        ASSERT_EQ(model->status(), status);
    }

    QTemporaryDir folder;
    ManualHostClock clock;
    std::unique_ptr<FakeSession> session;
    std::unique_ptr<FakeView> view;
    std::unique_ptr<FakeCountdown> countdown;
    std::unique_ptr<QueuedAlerts> alerts;
    std::unique_ptr<FakeApplication> application;
    std::unique_ptr<FakeSystemAudioOffer> loopback;
    std::unique_ptr<FakeAuthorization> authorization;
    std::shared_ptr<platform::UserDefaults> defaults;
    // Last of the members, so that it is destroyed before the fakes it points to.
    std::unique_ptr<SessionWindowModel> model;
};

TEST_F(SessionWindowModelTest, LoadsTheSavedConfigurationAndSavesEachChange)
{
    EXPECT_EQ(session->configuration(), startingConfiguration);
    EXPECT_FALSE(model->permissions().permissionItemIsVisible()); // both authorized at the first showing
    // The choice travels from the menus to the session, from there to the model as its delegate,
    // and into the defaults.
    model->deviceMenus().selectedCamera(QStringLiteral("cam-2"));
    EXPECT_EQ(loadSessionConfiguration(*defaults, defaultConfigurationKey)->cameraDeviceUID, "cam-2");
    EXPECT_EQ(view->sizing->contentSize, QSize(960, 540));
    EXPECT_TRUE(view->segments.cameraTinted && view->segments.microphonesTinted &&
                !view->segments.systemAudioTinted);
    // With no configuration the saved one is removed rather than kept, so the key has no value.
    session->setConfiguration(std::nullopt);
    EXPECT_FALSE(defaults->object(defaultConfigurationKey).isValid());
}

TEST_F(SessionWindowModelTest, RecordPauseResumeStopOpensAViewingWindowAtThePreviewSize)
{
    setCountdown(false);
    model->startStopRecording();
    EXPECT_EQ(model->status(), Status::recording);
    EXPECT_EQ(view->toolbar.recordImage, "ToolbarStopRecording");
    clock.advance(2s);
    model->pauseResumeRecording();
    EXPECT_EQ(view->toolbar.pauseImage, "ToolbarSecondaryResume");
    EXPECT_TRUE(view->pausedBezel);
    EXPECT_EQ(model->validateAction("toggleRecording:").title, "Resume Recording");
    clock.advance(5s);
    model->toggleRecording(); // resumes
    EXPECT_EQ(view->toolbar.pauseImage, "ToolbarSecondaryPause");
    clock.advance(1s);
    // 2 s before the pause and 1 s after it count, the 5 s in between do not. With the fake's 1 ms
    // step after resuming the time is 3.001 s, shown as 3.
    model->updateRecordingTimestamp();
    EXPECT_EQ(view->timestamp, "00:00:03");

    model->startStopRecording();
    EXPECT_EQ(model->status(), Status::stopping);
    EXPECT_FALSE(view->toolbar.recordEnabled);
    EXPECT_FALSE(view->toolbar.pauseEnabled);
    model->startStopRecording(); // nothing more while stopping
    EXPECT_EQ(session->stops, 1);

    // Stopping lasts until the file is finished; this report is what opens the viewing window and
    // returns the status to setup.
    session->finish();
    ASSERT_EQ(application->opened.size(), 1);
    EXPECT_EQ(application->opened[0].movieURL, QUrl::fromLocalFile(session->moviePath));
    EXPECT_EQ(application->opened[0].contentSize, QSize(960, 540));
    EXPECT_EQ(model->status(), Status::setup);
    EXPECT_FALSE(view->pausedBezel);
    model->updateRecordingTimestamp();
    EXPECT_EQ(view->timestamp, "00:00:00");
    EXPECT_TRUE(model->hasRecordingTimestampTimer());
}

TEST_F(SessionWindowModelTest, CountdownThenRecordingAndAFailedStartGoesBackToSetup)
{
    setCountdown(true);
    model->startStopRecording();
    EXPECT_EQ(model->status(), Status::countingDown);
    model->startStopRecording(); // a second press starts no second countdown
    EXPECT_EQ(countdown->starts, 1);
    countdown->end();
    EXPECT_EQ(model->status(), Status::recording);
    EXPECT_EQ(session->starts, 1);

    model->startStopRecording();
    session->finish();
    // The error comes back from startRecording() after the countdown has ended, so the window has
    // to return to setup from there and show it in a sheet.
    session->startError = platform::Error("Clock", 7);
    model->startStopRecording();
    countdown->end();
    EXPECT_EQ(model->status(), Status::setup);
    ASSERT_EQ(alerts->sheets.size(), 1u);
    EXPECT_EQ(alerts->frontMessage(), platform::Error("Clock", 7).localizedDescription());
}

// Giving a recording up during the countdown puts the window in setup; the countdown's end must then
// start nothing, whichever way it was given up.
TEST_F(SessionWindowModelTest, CountdownEndAfterTheRecordingWasGivenUpStartsNothing)
{
    // Three roads lead to the same sheet; the first gives an empty completion, which the model has
    // to accept.
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"Delete", [&] { model->confirmCloseWhileRecording({}); }},
        {"closing the window", [&] { EXPECT_FALSE(model->windowShouldClose()); }},
        {"New Session", [&] { EXPECT_FALSE(model->confirmCloseWhileRecording([](bool) {})); }},
    };
    for (const auto& [name, askToKeep] : ways) {
        SCOPED_TRACE(name);
        reach(Status::countingDown);
        askToKeep();
        alerts->answer(ModalResponse::AlertThirdButton);
        EXPECT_EQ(model->status(), Status::setup);
        // The fake still holds the completion from before the recording was given up, and now
        // calls it late.
        countdown->end();
        EXPECT_EQ(model->status(), Status::setup);
        EXPECT_EQ(session->starts, 0);
    }
}

// Each status, each answer of the keep-recording sheet: the answer, when it comes, and the status after.
TEST_F(SessionWindowModelTest, KeepRecordingAnswersInEachStatus)
{
    struct Case {
        Status status;
        int button;
        std::optional<bool> answerAtOnce; // none: answered when the movie file is finished
        Status after;
    };
    // The first button keeps the recording, the second goes back, the third discards it. During
    // the countdown there is nothing to keep yet, so the first answers false as the second does.
    const Case cases[] = {
        {Status::countingDown, ModalResponse::AlertFirstButton, false, Status::countingDown},
        {Status::countingDown, ModalResponse::AlertSecondButton, false, Status::countingDown},
        {Status::countingDown, ModalResponse::AlertThirdButton, true, Status::setup},
        {Status::recording, ModalResponse::AlertFirstButton, std::nullopt, Status::stopping},
        {Status::recording, ModalResponse::AlertSecondButton, false, Status::recording},
        {Status::recording, ModalResponse::AlertThirdButton, true, Status::setup},
        {Status::stopping, ModalResponse::AlertFirstButton, std::nullopt, Status::stopping},
        {Status::stopping, ModalResponse::AlertSecondButton, false, Status::stopping},
        {Status::stopping, ModalResponse::AlertThirdButton, true, Status::setup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << SessionWindowModel::statusName(c.status).toStdString() << " " << c.button);
        SetUp(); // a fresh window and session for every case
        reach(c.status);
        std::vector<bool> answers;
        EXPECT_FALSE(model->confirmCloseWhileRecording([&](bool answer) { answers.push_back(answer); }));
        ASSERT_EQ(alerts->frontMessage(), "Do you want to keep this recording?");
        ASSERT_EQ(alerts->sheets.front().alert.buttons().size(), 3);
        alerts->answer(c.button);
        EXPECT_EQ(model->status(), c.after);
        if (c.answerAtOnce) {
            // Comparing the whole list also proves that the answer came once.
            EXPECT_EQ(answers, std::vector<bool>{*c.answerAtOnce});
        } else {
            // Keeping a recording holds the answer back until the movie is finished, so whoever
            // asked does not close or replace the window too early.
            EXPECT_TRUE(answers.empty());
            session->finish();
            EXPECT_EQ(answers, std::vector<bool>{true});
            EXPECT_EQ(application->opened.size(), 1);
        }
        // Discarding in the countdown is left out, since no session start and no file exist then
        // to be cancelled or deleted.
        if (c.button == ModalResponse::AlertThirdButton && c.status != Status::countingDown) {
            EXPECT_FALSE(QFile::exists(session->moviePath));
            EXPECT_EQ(session->cancels, 1);
            session->finish(); // a discarded recording reports nothing
            EXPECT_TRUE(application->opened.isEmpty());
        }
    }
}

TEST_F(SessionWindowModelTest, SetupAnswersYesAtOnceAndTheAnswerFollowsTheStatusAtTheMomentOfTheAnswer)
{
    // In setup there is nothing to lose: the return value is the answer, and no sheet or
    // completion is used.
    EXPECT_TRUE(model->confirmCloseWhileRecording([](bool) { FAIL() << "no completion in setup"; }));
    EXPECT_TRUE(alerts->sheets.empty());

    reach(Status::countingDown);
    std::vector<bool> answers;
    model->confirmCloseWhileRecording([&](bool answer) { answers.push_back(answer); });
    // Recording begins under the open sheet. The first button is then read by the new status and
    // stops the recording; during the countdown it would have answered false and changed nothing.
    countdown->end(); // the countdown completes while the sheet is up
    alerts->answer(ModalResponse::AlertFirstButton);
    EXPECT_EQ(model->status(), Status::stopping);
    session->finish();
    EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST_F(SessionWindowModelTest, ClosingTheWindowWhileRecordingWaitsForTheMovieFile)
{
    reach(Status::recording);
    // Closing is refused at first; once the recording is finished the model closes the window
    // itself through the view.
    EXPECT_FALSE(model->windowShouldClose());
    alerts->answer(ModalResponse::AlertFirstButton);
    EXPECT_EQ(view->closes, 0);
    session->finish();
    EXPECT_EQ(view->closes, 1);
    model->windowWillClose();
    EXPECT_FALSE(session->capturing);
}

TEST_F(SessionWindowModelTest, MenuValidationFollowsTheStatus)
{
    struct Case {
        Status status;
        SessionWindowModel::Validation toggle;
        bool stopEnabled;
    };
    // The toggle pauses while recording and starts in setup; while counting down or stopping it is
    // disabled but keeps the start title. Stopping from the menu is possible while recording
    // alone.
    const Case cases[] = {
        {Status::setup, {true, "Start Recording"}, false},
        {Status::countingDown, {false, "Start Recording"}, false},
        {Status::recording, {true, "Pause Recording"}, true},
        {Status::stopping, {false, "Start Recording"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SessionWindowModel::statusName(c.status).toStdString());
        SetUp();
        reach(c.status);
        EXPECT_EQ(model->validateAction("toggleRecording:"), c.toggle);
        EXPECT_EQ(model->validateAction("stopRecording:").enabled, c.stopEnabled);
        EXPECT_TRUE(model->validateAction("showOutputInfo:").enabled);
        EXPECT_FALSE(model->validateAction("newSession:").enabled); // not this window's action
    }
}

TEST_F(SessionWindowModelTest, ToolbarInEachStatus)
{
    using T = SessionWindowView::ToolbarState;
    // The states are compared whole, so an image given during the countdown, where std::nullopt is
    // expected, would fail too.
    const std::pair<Status, T> cases[] = {
        {Status::setup, T{true, "ToolbarStartRecording", false, "ToolbarSecondaryPause", true, true}},
        {Status::countingDown, T{false, std::nullopt, false, std::nullopt, false, false}},
        {Status::recording, T{true, "ToolbarStopRecording", true, "ToolbarSecondaryPause", false, true}},
        {Status::stopping,
         T{false, "ToolbarStartRecording", false, "ToolbarSecondaryPause", std::nullopt, std::nullopt}},
    };
    for (const auto& [status, expected] : cases) {
        SCOPED_TRACE(SessionWindowModel::statusName(status).toStdString());
        SetUp();
        reach(status);
        EXPECT_EQ(view->toolbar, expected);
    }
}

TEST(SessionWindowSizing, FollowsTheCameraPicture)
{
    using S = SessionWindowView::WindowSizing;
    // At 16:9 a width of 760 gives 427.5, rounded to 428. At 4:3 it gives 570, and the small
    // picture opens at that size, larger than its own 640 x 480. A side of zero has no proportions
    // and gives no sizing.
    EXPECT_EQ(SessionWindowModel::windowSizingForVideo({1280, 720}),
              (S{{960, 540}, {760, 428}, {1280, 720}}));
    EXPECT_EQ(SessionWindowModel::windowSizingForVideo({640, 480}), (S{{760, 570}, {760, 570}, {640, 480}}));
    EXPECT_EQ(SessionWindowModel::windowSizingForVideo({0, 480}), std::nullopt);
}

TEST_F(SessionWindowModelTest, DeviceErrorsAreNotShownAgainWhileTheirSheetIsUp)
{
    session->errors = {platform::Error("Camera", 1), platform::Error("Microphone", 2)};
    // Setting the configuration again makes the session notify the model, which then looks at the
    // device errors: two errors, two sheets.
    session->setConfiguration(session->configuration());
    EXPECT_EQ(alerts->shown, 2);
    for (int change = 0; change < 5; ++change)
        session->setConfiguration(session->configuration()); // changes while the sheets are up
    EXPECT_EQ(alerts->shown, 2);
    alerts->answer(ModalResponse::AlertFirstButton); // the camera's sheet is dismissed
    // The microphone's sheet is still up, so the camera's error alone is shown again: 2 + 1 = 3.
    session->setConfiguration(session->configuration());
    EXPECT_EQ(alerts->shown, 3);

    view->visible = false;
    alerts->sheets.clear();
    model->captureDidFail(platform::Error("Runtime", 3)); // on a hidden window only the error itself
    EXPECT_EQ(alerts->shown, 4);
}

// A slider's movement changes the volume alone: no configuration change (which re-applies the devices,
// writes the default output and sizes the window), and a save a little later rather than one per step.
TEST_F(SessionWindowModelTest, GainSlidersSetTheVolumeAndSaveItLater)
{
    loopback->present = true;
    model->deviceMenus().selectedSystemAudio();
    ASSERT_TRUE(session->configuration()->systemAudio);
    // Cleared here so that a sizing caused by the sliders would be seen.
    view->sizing.reset();
    const int changes = session->configurationChanges;
    // Eleven steps with two sliders make 22 volume changes; the last leaves 0.05 * 10 = 0.5 and
    // 0.1 * 10 = 1.0.
    for (int step = 0; step <= 10; ++step) {
        model->deviceMenus().changedSystemGain(0.05f * float(step));
        model->deviceMenus().changedMicGain(0, 0.1f * float(step));
    }
    EXPECT_EQ(session->configurationChanges, changes);
    EXPECT_EQ(session->volumeChanges, 22);
    EXPECT_FALSE(view->sizing);
    EXPECT_FLOAT_EQ(session->configuration()->systemAudioInputGain, 0.5f);
    EXPECT_FLOAT_EQ(session->configuration()->audioDeviceConfigs[0].volume, 1.0f);
    ASSERT_TRUE(waitUntil([&] {
        const auto saved = loadSessionConfiguration(*defaults, defaultConfigurationKey);
        return saved && saved->systemAudioInputGain == 0.5f && saved->audioDeviceConfigs[0].volume == 1.0f;
    }));

    // Closing the window keeps the last movement, not waiting for the save.
    model->deviceMenus().changedMicGain(0, 0.25f);
    model->windowWillClose();
    EXPECT_FLOAT_EQ(
        loadSessionConfiguration(*defaults, defaultConfigurationKey)->audioDeviceConfigs[0].volume, 0.25f);
}

// Every showing of the window observes the three monitoring settings, also after a close.
TEST_F(SessionWindowModelTest, ReopeningTheWindowKeepsObservingTheMonitoringSettings)
{
    // SetUp() has already shown the window once, so this is its second showing.
    model->windowWillClose();
    model->windowDidShow();
    for (const char* key :
         {"monitorMicrophoneAudio", "monitorMicrophoneAudioVolume", "monitorMicrophoneAudioDeviceUID"}) {
        SCOPED_TRACE(key);
        // Read afresh for each key, so that an update already counted for the key before does not
        // satisfy the wait.
        const int updates = session->monitorUpdates;
        defaults->setValue(key, QStringLiteral("changed"));
        ASSERT_TRUE(waitUntil([&] { return session->monitorUpdates > updates; }));
    }
}

TEST_F(SessionWindowModelTest, OutputSheetAppliesOnlyAChangedConfigurationWithOK)
{
    model->performAction("showOutputInfo:");
    ASSERT_EQ(view->outputSheets.size(), 1);
    EXPECT_EQ(view->outputSheets[0], std::make_pair(*session->configuration(), true));
    SessionConfiguration changed = *session->configuration();
    changed.output = SessionConfiguration::OutputChoice::proRes;
    int changes = session->configurationChanges;
    // Neither Cancel with a change nor OK without one touches the session, so no notice or save
    // follows.
    model->outputInfoPanelDidEnd(ModalResponse::Cancel, changed);
    model->outputInfoPanelDidEnd(ModalResponse::OK, *session->configuration());
    EXPECT_EQ(session->configurationChanges, changes);
    model->outputInfoPanelDidEnd(ModalResponse::OK, changed);
    EXPECT_EQ(session->configuration()->output, SessionConfiguration::OutputChoice::proRes);
    reach(Status::recording);
    model->performAction("showOutputInfo:");
    ASSERT_EQ(view->outputSheets.size(), 2);
    EXPECT_FALSE(view->outputSheets[1].second);
}

} // namespace
