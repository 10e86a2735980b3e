#include "app/session/SessionWindowModel.h"

#include "app/ApplicationDelegating.h"
#include "app/SessionLogging.h"
#include "app/session/Countdown.h"
#include "app/session/SessionControlling.h"
#include "app/systemaudio/SystemAudioOffer.h"
#include "foundation/QuillmoteIdentifiers.h"
#include "foundation/Receptionist.h"
#include "foundation/TimestampFormatter.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/HostClock.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/ModalResponse.h"
#include "recording/DefaultSessionConfiguration.h"
#include "recording/RecordingClock.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <cmath>

using namespace platform;

namespace {

const QString toggleRecordingAction = QStringLiteral("toggleRecording:");
const QString stopRecordingAction = QStringLiteral("stopRecording:");
constexpr int levelIntervalMs = 100;
constexpr int volumeSaveDelayMs = 250;

struct PermissionTexts {
    const char* message;
    const char* information;
};

PermissionTexts permissionTexts(CaptureAuthorization::MediaType type)
{
    if (type == CaptureAuthorization::MediaType::video)
        return {"You must give Quillmote Orvanta permission to record from video devices before starting "
                "the recording.",
                "Allow Quillmote Orvanta to record from video devices by turning on camera access in your "
                "desktop\u2019s Settings \u279d Privacy \u279d Camera, and by making your user a member of "
                "the \u201cvideo\u201d group (then log out and log in again), or turn off video device "
                "recording."};
    return {"You must give Quillmote Orvanta permission to record from audio devices before starting the "
            "recording.",
            "Allow Quillmote Orvanta to record from audio devices by turning on microphone access in your "
            "desktop\u2019s Settings \u279d Privacy \u279d Microphone, and by making your user a member of "
            "the \u201caudio\u201d group (then log out and log in again), or turn off audio device "
            "recording."};
}

bool mustShowPermission(CaptureAuthorization::Status status)
{
    return status == CaptureAuthorization::Status::restricted ||
           status == CaptureAuthorization::Status::denied;
}

SessionWindowModel::MenuEntry header(const QString& title)
{
    SessionWindowModel::MenuEntry entry;
    entry.kind = SessionWindowModel::MenuEntry::Kind::header;
    entry.title = title;
    return entry;
}

SessionWindowModel::MenuEntry separator()
{
    SessionWindowModel::MenuEntry entry;
    entry.kind = SessionWindowModel::MenuEntry::Kind::separator;
    return entry;
}

SessionWindowModel::MenuEntry item(const QString& title, const QString& action, const QVariant& object,
                                   bool checked)
{
    SessionWindowModel::MenuEntry entry;
    entry.title = title;
    entry.action = action;
    entry.representedObject = object;
    entry.checked = checked;
    return entry;
}

SessionWindowModel::MenuEntry slider(const QString& action, float value, int tag)
{
    SessionWindowModel::MenuEntry entry;
    entry.kind = SessionWindowModel::MenuEntry::Kind::slider;
    entry.action = action;
    entry.sliderValue = value;
    entry.tag = tag;
    return entry;
}

} // namespace

SessionWindowModel::SessionWindowModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m(std::move(dependencies))
{}

SessionWindowModel::~SessionWindowModel()
{
    savePendingConfiguration();
    if (m.session)
        m.session->setEvents(nullptr);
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
    return {};
}

void SessionWindowModel::windowDidLoad()
{
    updateToolbarForStatus();
    m.session->setEvents(this);
    std::optional<SessionConfiguration> configuration =
        loadSessionConfiguration(*m.defaults, defaultConfigurationKey);
    if (!configuration)
        configuration = defaultSessionConfiguration();
    m.session->setConfiguration(configuration);
}

void SessionWindowModel::windowDidShow()
{
    if (!m_audioLevelTimer) {
        m_audioLevelTimer = std::make_unique<QTimer>();
        m_audioLevelTimer->setInterval(levelIntervalMs);
        connect(m_audioLevelTimer.get(), &QTimer::timeout, this, &SessionWindowModel::updateAudioLevels);
        m_audioLevelTimer->start();
    }
    // Closing drops two of the observers; every showing has all three.
    observeMonitoringDefaults();
    m.session->startCapture();
    updatePermissionItem();
}

void SessionWindowModel::observeMonitoringDefaults()
{
    const auto observe = [this](const QString& key) {
        return Receptionist::make(key, m.defaults, {}, &DispatchQueue::main(),
                                  [self = QPointer(this)](const Receptionist::Info&) {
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

void SessionWindowModel::setStatus(Status status)
{
    if (m_status != status)
        qCInfo(lcSession) << "Session window status:" << statusName(status);
    m_status = status;
    updateToolbarForStatus();
    emit statusChanged(status);
}

bool SessionWindowModel::recordingHasStarted() const
{
    const RecordingClock& clock = m.session->recordingClock();
    return clock.syncLock.withLock([&] { return clock.hostTimeAtStart != HostTime(); });
}

bool SessionWindowModel::clockIsPaused() const
{
    const RecordingClock& clock = m.session->recordingClock();
    const HostTime now = m.clock->now();
    return clock.syncLock.withLock([&] { return clock.state(now).state == RecordingClock::State::paused; });
}

void SessionWindowModel::startStopRecording()
{
    if (recordingHasStarted()) {
        if (m_status == Status::recording) {
            setStatus(Status::stopping);
            m.session->stopRecording();
        }
        return;
    }
    if (m_status != Status::setup)
        return; // a countdown runs; it starts the recording when it ends
    if (!m.defaults->boolValue(QStringLiteral("showCountdownBeforeRecording")) || !m.countdown) {
        if (const platform::Status started = m.session->startRecording(); !started)
            presentErrorSheet(started.error());
        return;
    }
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
    if (const platform::Status started = m.session->startRecording(); !started) {
        presentErrorSheet(started.error());
        setStatus(Status::setup);
    }
}

void SessionWindowModel::pauseResumeRecording()
{
    if (m_status != Status::recording)
        return;
    const RecordingClock& clock = m.session->recordingClock();
    const HostTime now = m.clock->now();
    const bool running = clock.syncLock.withLock([&] { return clock.isRunning(now); });
    if (running)
        m.session->pauseRecording();
    else
        m.session->resumeRecording();
}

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
    setStatus(Status::stopping);
    m.session->stopRecording();
}

void SessionWindowModel::discardRecording()
{
    m.session->cancelRecording();
    if (const auto url = m.session->movieURL(); url && url->isLocalFile()) {
        if (QFile::exists(url->toLocalFile()) && !QFile::remove(url->toLocalFile()))
            qCWarning(lcSession) << "The discarded recording could not be removed:" << url->toLocalFile();
    }
    m.session->reset();
    setStatus(Status::setup);
    answerPendingKeepAnswers(true);
}

void SessionWindowModel::resetToSetup()
{
    m.session->reset();
    setStatus(Status::setup);
}

bool SessionWindowModel::confirmCloseWhileRecording(std::function<void(bool)> completion)
{
    if (m_status == Status::setup)
        return true;
    Alert alert;
    alert.setMessageText(localized("Do you want to keep this recording?"));
    alert.setInformativeText(
        localized("The recording has not been saved. You can choose to save it, or delete "
                  "it immediately. You can\u2019t undo this action."));
    alert.addButton(localized("Save"));
    alert.addButton(localized("Cancel"));
    alert.addButton(localized("Delete"), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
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
    if (answer == ModalResponse::AlertFirstButton) {
        switch (m_status) {
        case Status::recording:
            setStatus(Status::stopping);
            m.session->stopRecording();
            [[fallthrough]];
        case Status::stopping:
            if (completion)
                m_pendingKeepAnswers.push_back(completion);
            return;
        case Status::countingDown:
            return reply(false);
        case Status::setup:
            return reply(true);
        }
    }
    if (answer == ModalResponse::AlertThirdButton) {
        discardRecording();
        return reply(true);
    }
    reply(false);
}

void SessionWindowModel::answerPendingKeepAnswers(bool answer)
{
    auto pending = std::exchange(m_pendingKeepAnswers, {});
    for (const auto& completion : pending)
        completion(answer);
}

const QStringList& SessionWindowModel::actions()
{
    static const QStringList names{QStringLiteral("startStopRecording:"),
                                   QStringLiteral("pauseResumeRecording:"),
                                   toggleRecordingAction,
                                   stopRecordingAction,
                                   QStringLiteral("showOutputInfo:"),
                                   QStringLiteral("grantPermission:"),
                                   QStringLiteral("selectedSystemAudio:"),
                                   QStringLiteral("selectedMicrophone:"),
                                   QStringLiteral("selectedCamera:"),
                                   QStringLiteral("changedSystemGain:"),
                                   QStringLiteral("changedMicGain:")};
    return names;
}

bool SessionWindowModel::respondsToAction(const QString& action) const
{
    return actions().contains(action);
}

SessionWindowModel::Validation SessionWindowModel::validateAction(const QString& action,
                                                                  bool isMenuItem) const
{
    if (action == stopRecordingAction)
        return {m_status == Status::recording, std::nullopt};
    if (action == toggleRecordingAction && isMenuItem) {
        switch (m_status) {
        case Status::recording:
            return {true, clockIsPaused() ? localized("Resume Recording") : localized("Pause Recording")};
        case Status::setup:
            return {true, localized("Start Recording")};
        case Status::countingDown:
        case Status::stopping:
            return {false, localized("Start Recording")};
        }
    }
    return {respondsToAction(action), std::nullopt};
}

void SessionWindowModel::performAction(const QString& action)
{
    if (action == QLatin1String("startStopRecording:"))
        startStopRecording();
    else if (action == QLatin1String("pauseResumeRecording:"))
        pauseResumeRecording();
    else if (action == toggleRecordingAction)
        toggleRecording();
    else if (action == stopRecordingAction)
        stopRecording();
    else if (action == QLatin1String("grantPermission:"))
        grantPermission();
    else if (action == QLatin1String("selectedSystemAudio:"))
        selectedSystemAudio();
}

void SessionWindowModel::sessionConfigurationDidChange()
{
    m.view->showCaptureSession();
    m.view->showDeviceSegments(deviceSegments());
    if (const auto sizing = windowSizingForVideo(m.session->videoDimensions()))
        m.view->applyWindowSizing(*sizing);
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
    if (const auto configuration = m.session->configuration())
        saveSessionConfiguration(*m.defaults, defaultConfigurationKey, *configuration);
    else
        m.defaults->removeValue(defaultConfigurationKey);
}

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
                true,  clockIsPaused() ? QStringLiteral("ToolbarSecondaryResume") : pause,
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
    return {configuration->systemAudio, !configuration->audioDeviceConfigs.isEmpty(),
            configuration->cameraDeviceUID.has_value()};
}

std::optional<SessionWindowView::WindowSizing> SessionWindowModel::windowSizingForVideo(const QSize& video)
{
    if (video.width() < 1)
        return std::nullopt;
    const double w = video.width();
    const double h = video.height();
    const int minimumHeight = int(std::round(h / w * 760.0));
    const QSize content(int(std::max(0.75 * w, 760.0)), int(std::max(0.75 * h, double(minimumHeight))));
    return SessionWindowView::WindowSizing{content, QSize(760, minimumHeight), video};
}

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
    const HostTime now = m.clock->now();
    const RecordingClock& clock = m.session->recordingClock();
    const auto reading = clock.syncLock.withLock([&] { return clock.state(now); });
    const double seconds = reading.time.isValid() ? reading.time.seconds() : 0.0;
    m.view->showRecordingTimestamp(TimestampFormatter::shared().formatTime(seconds, false, true));
}

QList<SessionWindowModel::MenuEntry> SessionWindowModel::systemAudioMenu() const
{
    const auto configuration = m.session->configuration();
    const bool on = configuration && configuration->systemAudio;
    QList<MenuEntry> menu{
        header(QStringLiteral("System Audio")), separator(),
        item(QStringLiteral("Record System Audio"), QStringLiteral("selectedSystemAudio:"), {}, on)};
    if (on)
        menu.append(slider(QStringLiteral("changedSystemGain:"), configuration->systemAudioInputGain, 0));
    return menu;
}

QList<SessionWindowModel::MenuEntry>
SessionWindowModel::microphonesMenu(const QList<CaptureDeviceItem>& devices) const
{
    const auto configuration = m.session->configuration();
    QList<MenuEntry> menu{header(QStringLiteral("Microphones")), separator()};
    for (const CaptureDeviceItem& device : devices) {
        if (device.uniqueID == QuillmoteIdentifiers::LoopbackDeviceUID)
            continue;
        qsizetype index = -1;
        if (configuration) {
            const auto& configs = configuration->audioDeviceConfigs;
            for (qsizetype i = 0; i < configs.size() && index < 0; ++i)
                if (configs[i].deviceUID == device.uniqueID)
                    index = i;
        }
        menu.append(
            item(device.localizedName, QStringLiteral("selectedMicrophone:"), device.uniqueID, index >= 0));
        if (index >= 0)
            menu.append(slider(QStringLiteral("changedMicGain:"),
                               configuration->audioDeviceConfigs[index].volume, int(index)));
    }
    return menu;
}

QList<SessionWindowModel::MenuEntry>
SessionWindowModel::camerasMenu(const QList<CaptureDeviceItem>& devices) const
{
    const auto configuration = m.session->configuration();
    QList<MenuEntry> menu{header(QStringLiteral("Cameras")), separator()};
    for (const CaptureDeviceItem& device : devices) {
        const bool marked = configuration && configuration->cameraDeviceUID == device.uniqueID;
        menu.append(item(device.localizedName, QStringLiteral("selectedCamera:"), device.uniqueID, marked));
    }
    return menu;
}

void SessionWindowModel::changeConfiguration(const std::function<void(SessionConfiguration&)>& change)
{
    auto configuration = m.session->configuration();
    if (!configuration)
        return;
    change(*configuration);
    m.session->setConfiguration(configuration);
}

void SessionWindowModel::changeInputVolumes(const std::function<void(SessionConfiguration&)>& change)
{
    auto configuration = m.session->configuration();
    if (!configuration)
        return;
    change(*configuration);
    m.session->setInputVolumes(*configuration);
    saveConfigurationSoon();
}

void SessionWindowModel::selectedSystemAudio()
{
    const auto configuration = m.session->configuration();
    const bool on = configuration && configuration->systemAudio;
    if (!on && m.loopback && !m.loopback->isDevicePresent()) {
        m.alerts->beginSheetModal(m.loopback->makeInstallAlert(), m.view->sheetWindow(),
                                  [self = QPointer(this)](int answer) {
                                      if (self && answer == ModalResponse::AlertFirstButton)
                                          self->m.loopback->launchInstaller();
                                  });
        return;
    }
    changeConfiguration([](SessionConfiguration& c) { c.systemAudio = !c.systemAudio; });
}

void SessionWindowModel::selectedMicrophone(const QVariant& representedObject)
{
    if (representedObject.typeId() != QMetaType::QString)
        return;
    const QString uid = representedObject.toString();
    changeConfiguration([&](SessionConfiguration& c) {
        const bool listed = std::any_of(c.audioDeviceConfigs.begin(), c.audioDeviceConfigs.end(),
                                        [&](const auto& config) { return config.deviceUID == uid; });
        c.audioDeviceConfigs.clear();
        if (!listed)
            c.audioDeviceConfigs.append({uid, 1.0f});
    });
}

void SessionWindowModel::selectedCamera(const QVariant& representedObject)
{
    if (representedObject.typeId() != QMetaType::QString)
        return;
    const QString uid = representedObject.toString();
    changeConfiguration([&](SessionConfiguration& c) {
        if (c.cameraDeviceUID == uid)
            c.cameraDeviceUID.reset();
        else
            c.cameraDeviceUID = uid;
    });
}

void SessionWindowModel::changedSystemGain(float value)
{
    changeInputVolumes([&](SessionConfiguration& c) { c.systemAudioInputGain = value; });
}

void SessionWindowModel::changedMicGain(int tag, float value)
{
    const auto configuration = m.session->configuration();
    if (!configuration || tag < 0 || tag >= configuration->audioDeviceConfigs.size())
        return;
    changeInputVolumes([&](SessionConfiguration& c) { c.audioDeviceConfigs[tag].volume = value; });
}

void SessionWindowModel::updatePermissionItem()
{
    using MediaType = CaptureAuthorization::MediaType;
    const bool show = mustShowPermission(m.authorization->authorizationStatus(MediaType::audio)) ||
                      mustShowPermission(m.authorization->authorizationStatus(MediaType::video));
    if (show == m_permissionItemIsVisible)
        return;
    m_permissionItemIsVisible = show;
    m.view->showPermissionItem(show);
}

void SessionWindowModel::grantPermission()
{
    requestPermission(CaptureAuthorization::MediaType::video);
    requestPermission(CaptureAuthorization::MediaType::audio);
}

void SessionWindowModel::requestPermission(CaptureAuthorization::MediaType type)
{
    using S = CaptureAuthorization::Status;
    switch (m.authorization->authorizationStatus(type)) {
    case S::notDetermined:
        m.authorization->requestAccess(type, [self = QPointer(this)](bool) {
            if (self)
                self->updatePermissionItem();
        });
        return;
    case S::restricted:
    case S::denied: {
        const PermissionTexts texts = permissionTexts(type);
        Alert alert;
        alert.setMessageText(localized(texts.message));
        alert.setInformativeText(localized(texts.information));
        alert.addButton(localized("OK"));
        m.alerts->beginSheetModal(alert, m.view->sheetWindow(), [self = QPointer(this), type](int) {
            if (self)
                self->m.authorization->openPrivacySettings(type);
        });
        return;
    }
    case S::authorized:
        return;
    }
}

bool SessionWindowModel::outputSheetIsEditable() const
{
    return !recordingHasStarted();
}

void SessionWindowModel::outputInfoPanelDidEnd(int returnCode, const SessionConfiguration& configuration)
{
    if (returnCode != ModalResponse::OK)
        return;
    const auto current = m.session->configuration();
    if (!current || *current != configuration)
        m.session->setConfiguration(configuration);
}
