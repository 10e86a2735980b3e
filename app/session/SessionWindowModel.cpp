/*
 * Moves the recording window through setup, countdown, recording and stopping, and has the view,
 * the alerts and the saved configuration follow. User commands arrive through the action table and
 * ask the session to act; the session reports back through the delegate methods, and it is those
 * reports that enter the recording status and end a finished one. The status therefore lags behind
 * a start request, and the commands check both it and the session's own state. windowDidLoad()
 * must run before the session can report anything here. Configuration changes are written at once,
 * except for those sent through a short delay, which closing or destruction flushes.
 */
#include "app/session/SessionWindowModel.h"

#include "app/ApplicationDelegating.h"
#include "app/KeepRecordingAlert.h"
#include "app/SessionLogging.h"
#include "app/session/Countdown.h"
#include "foundation/QuillmoteIdentifiers.h"
#include "foundation/Receptionist.h"
#include "foundation/TimestampFormatter.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/ModalResponse.h"
#include "recording/SessionControlling.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

using namespace platform;

namespace {

// Shared by the level meters and the recording timestamp: both are refreshed ten times a second.
constexpr int levelIntervalMs = 100;
constexpr int volumeSaveDelayMs = 250;
constexpr int minimumContentWidth = 760;

} // namespace

// The other members are built from m, not from the moved-from parameter, so m has to be declared
// before them in the class.
SessionWindowModel::SessionWindowModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m(std::move(dependencies))
    , m_deviceMenus({m.session, m.view, m.alerts, m.loopback, [this] { saveConfigurationSoon(); }})
    , m_permissions({m.authorization, m.view, m.alerts})
    , m_actions(makeActions())
{}

SessionWindowModel::~SessionWindowModel()
{
    // The delayed save lives in a timer that dies with the model, so a waiting change is written
    // now. Clearing the delegate afterwards keeps the session from calling a destroyed object.
    savePendingConfiguration();
    if (m.session)
        m.session->setDelegate(nullptr);
}

QString SessionWindowModel::statusName(Status status)
{
    switch (status) {
    case Status::setup:
        return QStringLiteral("setup");
    case Status::countingDown:
        return QStringLiteral("countingDown");
    case Status::recording:
        return QStringLiteral("recording");
    case Status::stopping:
        return QStringLiteral("stopping");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new status is left out.
    return {};
}

void SessionWindowModel::windowDidLoad()
{
    updateToolbarForStatus();
    // The delegate is set before the configuration, so that whatever the session reports about the
    // new configuration already reaches this model.
    m.session->setDelegate(this);
    std::optional<SessionConfiguration> configuration =
        loadSessionConfiguration(*m.defaults, defaultConfigurationKey);
    if (!configuration)
        configuration = m.session->defaultConfiguration();
    m.session->setConfiguration(configuration);
}

void SessionWindowModel::windowDidShow()
{
    // Runs on every showing, but the timer is made only on the first, so showing the window again
    // does not add a second one.
    if (!m_audioLevelTimer) {
        m_audioLevelTimer = std::make_unique<QTimer>();
        m_audioLevelTimer->setInterval(levelIntervalMs);
        connect(m_audioLevelTimer.get(), &QTimer::timeout, this, &SessionWindowModel::updateAudioLevels);
        m_audioLevelTimer->start();
    }
    // Closing drops two of the observers; every showing has all three.
    observeMonitoringDefaults();
    // Paired with stopCapture() in windowWillClose().
    m.session->startCapture();
    m_permissions.updatePermissionItem();
}

// Whichever of the three settings changes, the session re-reads its monitoring as a whole. An
// observer that still exists is kept, so repeated calls never register one twice.
void SessionWindowModel::observeMonitoringDefaults()
{
    const auto observe = [this](const QString& key) {
        return Receptionist::make(key, m.defaults, {}, &DispatchQueue::main(),
                                  [self = QPointer(this)](const Receptionist::Info&) {
                                      // The callback is delivered through the main queue and may
                                      // arrive after the model is gone, hence the guarded pointer.
                                      if (self)
                                          self->m.session->updateAudioMonitor();
                                  });
    };
    const auto keep = [&](std::shared_ptr<Receptionist>& receptionist, const QString& key) {
        if (!receptionist)
            receptionist = observe(key);
    };
    keep(m_monitorMicrophoneAudioReceptionist, QuillmoteIdentifiers::MonitorMicrophoneAudioKey);
    keep(m_monitorMicrophoneAudioVolumeReceptionist, QuillmoteIdentifiers::MonitorMicrophoneAudioVolumeKey);
    keep(m_monitorMicrophoneAudioDeviceReceptionist,
         QuillmoteIdentifiers::MonitorMicrophoneAudioDeviceUIDKey);
}

// True lets the close go on at once. False means the user is being asked, and the window is closed
// from the answer instead.
bool SessionWindowModel::windowShouldClose()
{
    return confirmCloseWhileRecording([self = QPointer(this)](bool close) {
        if (self && close)
            self->m.view->closeWindow();
    });
}

void SessionWindowModel::windowWillClose()
{
    savePendingConfiguration();
    m_monitorMicrophoneAudioReceptionist.reset();
    m_monitorMicrophoneAudioDeviceReceptionist.reset();
    m.session->stopCapture();
}

// The toolbar is redrawn and the signal emitted even when the status stays the same; only the log
// line needs a real change. The status is stored first because toolbarStateForStatus() and the
// signal's listeners read it.
void SessionWindowModel::setStatus(Status status)
{
    if (m_status != status)
        qCInfo(lcSession) << "Session window status:" << statusName(status);
    m_status = status;
    updateToolbarForStatus();
    emit statusChanged(status);
}

// Asks the session rather than m_status, which can differ, for instance between a start request
// and recordingDidStart().
bool SessionWindowModel::recordingHasStarted() const
{
    return m.session->recordingState().started;
}

bool SessionWindowModel::recordingIsPaused() const
{
    return m.session->recordingState().paused;
}

void SessionWindowModel::startStopRecording()
{
    if (recordingHasStarted()) {
        // A second press while the recording is already stopping falls through to the return, so
        // the session is asked to stop only once.
        if (m_status == Status::recording) {
            setStatus(Status::stopping);
            m.session->stopRecording();
        }
        return;
    }
    if (m_status != Status::setup)
        return; // a countdown runs; it starts the recording when it ends
    if (!m.defaults->boolValue(QStringLiteral("showCountdownBeforeRecording")) || !m.countdown) {
        // Success sets no status here; recordingDidStart() does. After a failure the status is
        // still setup, so there is nothing to undo.
        if (const platform::Status started = m.session->startRecording(); !started)
            presentErrorSheet(started.error());
        return;
    }
    // Set before the countdown begins, because countdownDidFinish() ignores an end that arrives in
    // any other status, even one reported straight away.
    setStatus(Status::countingDown);
    m.countdown->startCountdown([self = QPointer(this)](bool completed) {
        if (self)
            self->countdownDidFinish(completed);
    });
}

void SessionWindowModel::countdownDidFinish(bool completed)
{
    // A Delete, a closed window or a new session during the countdown has put the window back in setup:
    // then the countdown's end must not start a recording nobody asked for any more.
    if (m_status != Status::countingDown) {
        qCInfo(lcSession) << "The countdown ended after the recording was given up; nothing is started";
        return;
    }
    if (!completed) {
        setStatus(Status::setup);
        return;
    }
    // On success the status stays countingDown until recordingDidStart(). On failure it has to be
    // put back, or the start command would stay blocked.
    if (const platform::Status started = m.session->startRecording(); !started) {
        presentErrorSheet(started.error());
        setStatus(Status::setup);
    }
}

// Only asks the session; the toolbar and the paused bezel follow when it calls
// recordingDidPauseOrResume().
void SessionWindowModel::pauseResumeRecording()
{
    if (m_status != Status::recording)
        return;
    if (m.session->recordingState().running)
        m.session->pauseRecording();
    else
        m.session->resumeRecording();
}

// Starts a recording or pauses and resumes one, but never stops it. During a countdown or while
// stopping, the method it calls returns without doing anything.
void SessionWindowModel::toggleRecording()
{
    if (recordingHasStarted())
        pauseResumeRecording();
    else
        startStopRecording();
}

void SessionWindowModel::stopRecording()
{
    if (m_status != Status::recording)
        return;
    // The status changes before the session is asked, so that a finish reported from inside
    // stopRecording() is not overwritten by stopping.
    setStatus(Status::stopping);
    m.session->stopRecording();
}

void SessionWindowModel::discardRecording()
{
    m.session->cancelRecording();
    // The movie's URL is read before reset(). A file that was never written is passed over
    // quietly; only a failed removal is logged.
    if (const auto url = m.session->movieURL(); url && url->isLocalFile()) {
        if (QFile::exists(url->toLocalFile()) && !QFile::remove(url->toLocalFile()))
            qCWarning(lcSession) << "The discarded recording could not be removed:" << url->toLocalFile();
    }
    m.session->reset();
    setStatus(Status::setup);
    // Closes waiting for a save may go ahead, as there is nothing left to keep. The status is
    // already setup, so a completion that asks again gets true at once.
    answerPendingKeepAnswers(true);
}

void SessionWindowModel::resetToSetup()
{
    m.session->reset();
    setStatus(Status::setup);
}

// Returns true in setup, and then completion is never called. Otherwise it returns false and
// completion gets the answer later. A countdown and a recording still being stopped count as
// something to ask about.
bool SessionWindowModel::confirmCloseWhileRecording(std::function<void(bool)> completion)
{
    if (m_status == Status::setup)
        return true;
    const Alert alert = KeepRecordingAlert::make(localized("Do you want to keep this recording?"));
    m.alerts->beginSheetModal(alert, m.view->sheetWindow(),
                              [self = QPointer(this), completion = std::move(completion)](int answer) {
                                  if (self)
                                      self->keepRecordingSheetDidEnd(answer, completion);
                                  else if (completion)
                                      completion(false);
                              });
    return false;
}

void SessionWindowModel::keepRecordingSheetDidEnd(int answer, const std::function<void(bool)>& completion)
{
    const auto reply = [&](bool value) {
        if (completion)
            completion(value);
    };
    switch (KeepRecordingAlert::answer(answer)) {
    case KeepRecordingAlert::Answer::save:
        // The status may have moved on while the sheet was open, so the present one decides. If
        // the question came up during recording and the recording has since finished, the status
        // is setup and the reply is true at once.
        switch (m_status) {
        case Status::recording:
            setStatus(Status::stopping);
            m.session->stopRecording();
            [[fallthrough]];
        case Status::stopping:
            // The reply waits for the movie: recordingDidFinish() gives it, or discardRecording()
            // if the recording is dropped meanwhile.
            if (completion)
                m_pendingKeepAnswers.push_back(completion);
            return;
        case Status::countingDown:
            // Nothing is recorded yet, so keeping means letting the countdown run on with the
            // window open.
            return reply(false);
        case Status::setup:
            return reply(true);
        }
        return;
    case KeepRecordingAlert::Answer::remove:
        // During a countdown this puts the status back to setup, which makes countdownDidFinish()
        // ignore the countdown's end.
        discardRecording();
        return reply(true);
    case KeepRecordingAlert::Answer::cancel:
        return reply(false);
    }
}

void SessionWindowModel::answerPendingKeepAnswers(bool answer)
{
    // The list is emptied before the calls, so a completion that leads to a new entry neither
    // disturbs the loop nor gets answered twice.
    auto pending = std::exchange(m_pendingKeepAnswers, {});
    for (const auto& completion : pending)
        completion(answer);
}

ActionTable SessionWindowModel::makeActions()
{
    using Sender = ActionTable::Sender;
    // The table is built during construction, but its functions capture this and read the status
    // each time they are called.
    const auto validateStop = [this](bool) {
        return Validation{m_status == Status::recording, std::nullopt};
    };
    return ActionTable({
        {QStringLiteral("startStopRecording:"), [this](const Sender&) { startStopRecording(); }},
        {QStringLiteral("pauseResumeRecording:"), [this](const Sender&) { pauseResumeRecording(); }},
        {QStringLiteral("toggleRecording:"), [this](const Sender&) { toggleRecording(); },
         [this](bool isMenuItem) { return validateToggleRecording(isMenuItem); }},
        {QStringLiteral("stopRecording:"), [this](const Sender&) { stopRecording(); }, validateStop},
        {QStringLiteral("showOutputInfo:"), [this](const Sender&) { showOutputInfo(); }},
        {QStringLiteral("grantPermission:"), [this](const Sender&) { m_permissions.grantPermission(); }},
        {QStringLiteral("selectedSystemAudio:"),
         [this](const Sender&) { m_deviceMenus.selectedSystemAudio(); }},
        {QStringLiteral("selectedMicrophone:"),
         [this](const Sender& sender) { m_deviceMenus.selectedMicrophone(sender.representedObject); }},
        {QStringLiteral("selectedCamera:"),
         [this](const Sender& sender) { m_deviceMenus.selectedCamera(sender.representedObject); }},
        {QStringLiteral("changedSystemGain:"),
         [this](const Sender& sender) { m_deviceMenus.changedSystemGain(sender.value); }},
        {QStringLiteral("changedMicGain:"),
         [this](const Sender& sender) { m_deviceMenus.changedMicGain(sender.tag, sender.value); }},
    });
}

SessionWindowModel::Validation SessionWindowModel::validateToggleRecording(bool isMenuItem) const
{
    // Only a menu item carries a title that follows the status; any other control stays enabled
    // and keeps its own.
    if (!isMenuItem)
        return {true, std::nullopt};
    switch (m_status) {
    case Status::recording:
        return {true, recordingIsPaused() ? localized("Resume Recording") : localized("Pause Recording")};
    case Status::setup:
        return {true, localized("Start Recording")};
    case Status::countingDown:
    case Status::stopping:
        return {false, localized("Start Recording")};
    }
    return {};
}

SessionWindowModel::Validation SessionWindowModel::validateAction(const QString& action,
                                                                  bool isMenuItem) const
{
    return m_actions.validate(action, isMenuItem);
}

void SessionWindowModel::performAction(const QString& action, const ActionTable::Sender& sender)
{
    m_actions.perform(action, sender);
}

// Saves at once, which also cancels a delayed save still waiting, since saveConfiguration() stops
// that timer.
void SessionWindowModel::sessionConfigurationDidChange()
{
    m.view->showCaptureSession();
    m.view->showDeviceSegments(deviceSegments());
    updateWindowSizeForVideo();
    presentCaptureErrors();
    saveConfiguration();
}

void SessionWindowModel::saveConfigurationSoon()
{
    if (!m_volumeSaveTimer) {
        m_volumeSaveTimer = std::make_unique<QTimer>();
        m_volumeSaveTimer->setSingleShot(true);
        m_volumeSaveTimer->setInterval(volumeSaveDelayMs);
        connect(m_volumeSaveTimer.get(), &QTimer::timeout, this, &SessionWindowModel::saveConfiguration);
    }
    // A running timer is not restarted, so a long drag is saved about every 250 ms instead of only
    // after it ends. Calls at 0, 100 and 200 ms give one save at about 250 ms, holding the
    // configuration as it is then.
    if (!m_volumeSaveTimer->isActive())
        m_volumeSaveTimer->start();
}

void SessionWindowModel::savePendingConfiguration()
{
    if (m_volumeSaveTimer && m_volumeSaveTimer->isActive())
        saveConfiguration();
}

void SessionWindowModel::saveConfiguration()
{
    if (m_volumeSaveTimer)
        m_volumeSaveTimer->stop();
    // The configuration is read at the moment of writing. Without one the stored value is removed,
    // so the next windowDidLoad() falls back to the session's default.
    if (const auto configuration = m.session->configuration())
        saveSessionConfiguration(*m.defaults, defaultConfigurationKey, *configuration);
    else
        m.defaults->removeValue(defaultConfigurationKey);
}

// The only place that enters the recording status, whether or not a countdown came first. Each
// recording gets a new timer, which replaces the previous one.
void SessionWindowModel::recordingDidStart()
{
    setStatus(Status::recording);
    m.view->flashCanvas();
    m_recordingTimestampTimer = std::make_unique<QTimer>();
    m_recordingTimestampTimer->setInterval(levelIntervalMs);
    connect(m_recordingTimestampTimer.get(), &QTimer::timeout, this,
            &SessionWindowModel::updateRecordingTimestamp);
    m_recordingTimestampTimer->start();
}

void SessionWindowModel::recordingDidPauseOrResume(bool paused)
{
    // A paused recording keeps the recording status, so setStatus() is not used and statusChanged
    // is not emitted; only the pause image needs redrawing.
    updateToolbarForStatus();
    m.view->flashCanvas();
    m.view->setPausedBezelVisible(paused);
}

void SessionWindowModel::captureDidFail(const Error& error)
{
    presentCaptureErrors();
    presentErrorSheet(error);
}

void SessionWindowModel::recordingDidFinish(const std::optional<Error>& error)
{
    m.view->flashCanvas();
    m.view->setPausedBezelVisible(false);
    // Both are fetched and handed to the viewing window before reset() clears the session. The
    // error goes along to that window instead of being shown here.
    const auto url = m.session->movieURL();
    const auto configuration = m.session->configuration();
    if (url && configuration && m.application)
        m.application->openViewingWindow(*url, *configuration, m.view->canvasSize(), false, error);
    else
        qCWarning(lcSession) << "A recording finished without a movie or a configuration; no viewing window";
    m.session->reset();
    setStatus(Status::setup);
    answerPendingKeepAnswers(true);
}

// Recording is the one status whose images also depend on the session: the secondary one is resume
// while paused and pause otherwise.
SessionWindowView::ToolbarState SessionWindowModel::toolbarStateForStatus() const
{
    const QString start = QStringLiteral("ToolbarStartRecording");
    const QString pause = QStringLiteral("ToolbarSecondaryPause");
    switch (m_status) {
    case Status::setup:
        return {true, start, false, pause, true, true};
    case Status::countingDown:
        return {false, std::nullopt, false, std::nullopt, false, false};
    case Status::recording:
        return {true,  QStringLiteral("ToolbarStopRecording"),
                true,  recordingIsPaused() ? QStringLiteral("ToolbarSecondaryResume") : pause,
                false, true};
    case Status::stopping:
        return {false, start, false, pause, std::nullopt, std::nullopt};
    }
    return {};
}

void SessionWindowModel::updateToolbarForStatus()
{
    m.view->showToolbarState(toolbarStateForStatus());
}

SessionWindowView::DeviceSegments SessionWindowModel::deviceSegments() const
{
    const auto configuration = m.session->configuration();
    if (!configuration)
        return {};
    // The audio devices collapse into one flag: one configured device and three give the same
    // result.
    return {configuration->systemAudio, !configuration->audioDeviceConfigs.isEmpty(),
            configuration->cameraDeviceUID.has_value()};
}

void SessionWindowModel::updateWindowSizeForVideo()
{
    if (const auto sizing = windowSizingForVideo(m.session->videoDimensions()))
        m.view->applyWindowSizing(*sizing);
}

std::optional<SessionWindowView::WindowSizing> SessionWindowModel::windowSizingForVideo(const QSize& video)
{
    return WindowSizing::forVideo(video, minimumContentWidth);
}

// A hidden window shows no errors. An error whose sheet is still open is skipped, so two
// configuration changes with the same device error give one sheet; after it is dismissed, the
// error can be shown again.
void SessionWindowModel::presentCaptureErrors()
{
    if (!m.view->isWindowVisible())
        return;
    for (const Error& error : m.session->deviceErrors()) {
        if (!m_errorsOnScreen.contains(error))
            presentErrorSheet(error);
    }
}

void SessionWindowModel::presentErrorSheet(const Error& error)
{
    qCWarning(lcSession) << "Shown to the user:" << error.domain() << error.code()
                         << error.localizedDescription();
    // Noted before the sheet opens, so that presentCaptureErrors() recognises it meanwhile.
    // Dismissal removes one entry only, so an equal error on a second sheet stays noted until that
    // one closes too.
    m_errorsOnScreen.append(error);
    m.alerts->beginSheetModal(ErrorPresenter::alertForError(error), m.view->sheetWindow(),
                              [self = QPointer(this), error](int) {
                                  if (self)
                                      self->m_errorsOnScreen.removeOne(error);
                              });
}

void SessionWindowModel::updateAudioLevels()
{
    const auto levels = m.session->audioLevels();
    m.view->showAudioLevels(levels.left, levels.right);
}

void SessionWindowModel::updateRecordingTimestamp()
{
    const MediaTime recorded = m.session->recordingState().recordedTime;
    // A recorded time that is not valid is shown as zero.
    const double seconds = recorded.isValid() ? recorded.seconds() : 0.0;
    m.view->showRecordingTimestamp(TimestampFormatter::shared().formatTime(seconds, false, true));
}

void SessionWindowModel::showOutputInfo()
{
    if (const auto& configuration = m.session->configuration())
        m.view->showOutputSheet(*configuration, outputSheetIsEditable());
}

// A countdown alone does not lock the sheet; the session's started state does.
bool SessionWindowModel::outputSheetIsEditable() const
{
    return !recordingHasStarted();
}

void SessionWindowModel::outputInfoPanelDidEnd(int returnCode, const SessionConfiguration& configuration)
{
    if (returnCode != ModalResponse::OK)
        return;
    // Confirming without edits leaves the session alone. The comparison is with the present
    // configuration, not the one the sheet opened with.
    const auto current = m.session->configuration();
    if (!current || *current != configuration)
        m.session->setConfiguration(configuration);
}
