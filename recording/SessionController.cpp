/*
 * Turns the window's commands into work for the capture controller, the audio monitor and the
 * recording clock. A new configuration reaches monitor and capture before the delegate hears of
 * it. Start, pause and resume are entered in the clock and queued as capture actions with the same
 * host time. A start sets the movie URL, which stays until reset() puts a fresh clock in place.
 * Cancelling replaces the capture controller, and the new one is configured by a later reset or
 * configuration change.
 */
#include "recording/SessionController.h"

#include "platform/core/TemporaryDirectory.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "platform/media/CaptureSession.h"
#include "recording/DefaultSessionConfiguration.h"
#include "recording/RecordingLogging.h"

#include <QDir>
#include <QFile>

using namespace platform;
using Action = RecordingClock::Action;

namespace {

// Fills what the caller left null, so that the class can use the system audio and call movieFolder
// without a check. Clock and timer have their defaults in the struct.
SessionController::Environment completed(SessionController::Environment environment)
{
    if (!environment.systemAudio)
        environment.systemAudio = &SystemAudioRecording::shared();
    if (!environment.defaults)
        environment.defaults = UserDefaults::standard();
    if (!environment.movieFolder)
        environment.movieFolder = &TemporaryDirectory::path;
    return environment;
}

} // namespace

SessionController::SessionController()
    : SessionController(Environment{})
{}

SessionController::SessionController(Environment environment)
    : m_environment(completed(std::move(environment)))
    , m_recordingClock(std::make_unique<RecordingClock>(*m_environment.clock))
    , m_preview(m_environment.preview ? m_environment.preview : &m_ownPreview)
{
    if (m_environment.startsCaptureOnFirstUse)
        return;
    captureController();
    audioMonitor();
}

// Reads the member directly, since captureController() would build a controller only to tear it
// down.
SessionController::~SessionController()
{
    if (m_captureController)
        m_captureController->tearDown();
}

CaptureController& SessionController::captureController()
{
    if (!m_captureController)
        m_captureController = makeCaptureController();
    return *m_captureController;
}

AudioMonitor& SessionController::audioMonitor()
{
    if (!m_audioMonitor)
        m_audioMonitor = std::make_unique<AudioMonitor>(m_environment.devices, m_environment.defaults);
    return *m_audioMonitor;
}

std::unique_ptr<CaptureController> SessionController::makeCaptureController()
{
    auto controller = std::make_unique<CaptureController>(m_environment.devices, *m_environment.systemAudio,
                                                          *m_environment.clock, *m_environment.timer);
    controller->setDelegate(this);
    controller->setPreviewFrameHandler(
        [preview = m_preview](const QImage& frame) { preview->showFrame(frame); });
    // The signal reports later sizes only, so the present one is handed over first. The controller
    // is the connection's receiver, so Qt drops the connection when a cancel destroys it.
    controller->setPreviewSize(m_preview->viewSize());
    QObject::connect(m_preview, &CapturePreview::viewSizeChanged, controller.get(),
                     &CaptureController::setPreviewSize);
    return controller;
}

void SessionController::setConfiguration(std::optional<SessionConfiguration> configuration)
{
    m_configuration = std::move(configuration);
    configurationDidChange();
}

// Without a configuration `change` is not called, yet the hook still runs and the delegate is
// told.
void SessionController::modifyConfiguration(const std::function<void(SessionConfiguration&)>& change)
{
    if (m_configuration)
        change(*m_configuration);
    configurationDidChange();
}

void SessionController::setInputVolumes(const SessionConfiguration& configuration)
{
    if (!m_configuration)
        return;
    m_configuration->systemAudioInputGain = configuration.systemAudioInputGain;
    // With A at 1.0 and B at 0.5 configured, a given B at 0.8 and C at 0.3 leave A at 1.0, set B
    // to 0.8 and add no C. If an id is given twice, the later volume stays.
    for (auto& entry : m_configuration->audioDeviceConfigs)
        for (const auto& changed : configuration.audioDeviceConfigs)
            if (changed.deviceUID == entry.deviceUID)
                entry.volume = changed.volume;
    updateAudioMonitor();
    captureController().setConfiguration(*m_configuration);
    captureController().applyVolumes();
}

void SessionController::configurationDidChange()
{
    handConfigurationToCapture();
    if (m_delegate)
        m_delegate->sessionConfigurationDidChange();
}

void SessionController::handConfigurationToCapture()
{
    // A cleared configuration is not passed on: capture and the monitor keep the last one they
    // were given.
    if (!m_configuration)
        return;
    updateAudioMonitor();
    captureController().setConfiguration(*m_configuration);
    captureController().applyConfiguration();
    captureController().applyVolumes();
    captureController().updateSystemAudioRecording();
}

void SessionController::reset()
{
    // Checked before anything is changed, so a refused reset leaves the clock, the movie URL and
    // the queued actions as they were.
    if (captureController().fileOutput()->isRecording()) {
        qCInfo(lcRecording) << "Reset refused: the movie is still being written";
        return;
    }
    // The clock is replaced, not emptied, so a reference taken earlier from recordingClock() is no
    // longer valid after this.
    m_recordingClock = std::make_unique<RecordingClock>(*m_environment.clock);
    captureController().clearCaptureActions();
    captureController().attachSampleDelegate();
    m_movieURL.reset();
    m_placeholder.reset();
    // Also brings the configuration to a controller that cancelRecording() has made since the last
    // change.
    configurationDidChange();
}

Status SessionController::startRecording()
{
    if (m_recordingClock->masterTimebase())
        return {};
    const auto folder = m_environment.movieFolder();
    if (!folder) {
        qCWarning(lcRecording) << "No folder for the movie:" << folder.error().localizedDescription();
        return folder.error();
    }
    auto reserved = ReservedMovieFile::reserve(QUrl::fromLocalFile(QDir(*folder).filePath(MovieFileName)));
    if (!reserved) {
        qCWarning(lcRecording) << "No name for the movie:" << reserved.error().localizedDescription();
        return reserved.error();
    }
    // The movie writer is made ready before the start time is taken: samples that pass while it is
    // built are not lost to a start that lies before them.
    captureController().setMovieURL(reserved->url(), &*reserved);
    // One time serves the clock, its start entry and the capture action, so that all three agree
    // on where the recording begins.
    const HostTime start = m_environment.clock->now();
    if (const Status started = m_recordingClock->start(start); !started) {
        qCWarning(lcRecording) << "The recording clock did not start:"
                               << started.error().localizedDescription();
        if (!QFile::remove(reserved->url().toLocalFile()))
            qCInfo(lcRecording) << "No movie file to remove at" << reserved->url().toLocalFile();
        return started.error();
    }
    // Set only once the clock has started, so a failed start does not change what movieURL()
    // returns.
    m_placeholder = *reserved;
    m_movieURL = reserved->url();
    // Entry and start time change under one hold of the lock that recordingState() also takes, so
    // it cannot find one without the other.
    m_recordingClock->syncLock.perform([&] {
        m_recordingClock->addEntry(Action::start, start);
        m_recordingClock->hostTimeAtStart = start;
    });
    captureController().addCaptureAction(CaptureAction::start(start));
    if (m_delegate)
        m_delegate->recordingDidStart();
    return {};
}

void SessionController::pauseRecording()
{
    addPauseOrResume(Action::pause);
}

void SessionController::resumeRecording()
{
    addPauseOrResume(Action::resume);
}

void SessionController::addPauseOrResume(Action action)
{
    if (!m_recordingClock->masterTimebase() || m_recordingClock->hasStopEntry())
        return;
    const HostTime now = m_environment.clock->now();
    m_recordingClock->syncLock.perform([&] { m_recordingClock->addEntry(action, now); });
    const bool paused = action == Action::pause;
    // Queued behind what is still pending, so that a pause given before the first sample cannot
    // replace the start.
    captureController().addCaptureAction(paused ? CaptureAction::pause(now) : CaptureAction::resume(now));
    if (m_delegate)
        m_delegate->recordingDidPauseOrResume(paused);
}

void SessionController::stopRecording()
{
    if (m_recordingClock->hostTimeAtStart == HostTime() || m_recordingClock->hasStopEntry())
        return;
    const HostTime now = m_environment.clock->now();
    RecordingClock::State state = RecordingClock::State::notStarted;
    // The state is read before the stop is entered, because the entry would change the answer.
    m_recordingClock->syncLock.perform([&] { state = m_recordingClock->state(now).state; });
    // Unless paused, the stop is queued with its time behind the actions still pending, just as a
    // pause is. A paused recording skips the queue: the stop is entered in the clock and capture
    // is told to stop at once.
    if (state != RecordingClock::State::paused) {
        m_recordingClock->syncLock.perform([&] { m_recordingClock->addEntry(Action::stop, now); });
        captureController().addCaptureAction(CaptureAction::stop(now));
        return;
    }
    if (m_recordingClock->masterTimebase())
        m_recordingClock->syncLock.perform([&] { m_recordingClock->addEntry(Action::stop, now); });
    captureController().stopRecordingNow();
}

void SessionController::cancelRecording()
{
    if (m_recordingClock->hostTimeAtStart == HostTime())
        return;
    if (!m_recordingClock->hasStopEntry() && m_recordingClock->masterTimebase()) {
        const HostTime now = m_environment.clock->now();
        m_recordingClock->syncLock.perform([&] { m_recordingClock->addEntry(Action::stop, now); });
    }
    if (m_captureController) {
        // Cut off first, so that a finish or failure of the discarded movie no longer reaches this
        // session or its delegate.
        m_captureController->setDelegate(nullptr);
        // The discarded movie's writer stops on a worker; the old pipelines go first, so that the
        // camera is free when the new controller opens it.
        if (const auto& output = m_captureController->fileOutput())
            output->abandonRecordings();
        m_captureController->tearDown();
        m_captureController.reset();
    }
    m_preview->clear();
    // The clock and the movie URL of the discarded recording stay until reset(), so
    // recordingState() goes on reporting it as started.
    m_captureController = makeCaptureController();
}

void SessionController::updateAudioMonitor()
{
    if (!m_configuration)
        return;
    QStringList deviceUIDs;
    std::vector<float> volumes;
    // The lists run in parallel: position i in both belongs to the same microphone. Without
    // microphones the monitor is still updated, with empty lists.
    for (const auto& config : m_configuration->audioDeviceConfigs) {
        deviceUIDs << config.deviceUID;
        volumes.push_back(config.volume);
    }
    audioMonitor().update(deviceUIDs, volumes);
}

SessionControlling::RecordingState SessionController::recordingState() const
{
    const HostTime now = m_environment.clock->now();
    const RecordingClock& clock = *m_recordingClock;
    return clock.syncLock.withLock([&] {
        const RecordingClock::Reading reading = clock.state(now);
        return RecordingState{clock.hostTimeAtStart != HostTime(), clock.isRunning(now),
                              reading.state == RecordingClock::State::paused, reading.time};
    });
}

void SessionController::startCapture()
{
    captureController().session().startRunning();
}

void SessionController::stopCapture()
{
    captureController().session().stopRunning();
}

// Until the capture controller is made nothing is captured: no picture, no levels, no device errors.
QSize SessionController::videoDimensions() const
{
    if (!m_captureController)
        return {};
    const auto dimensions = m_captureController->videoDimensions();
    return {dimensions.width, dimensions.height};
}

SessionControlling::AudioLevels SessionController::audioLevels() const
{
    if (!m_captureController)
        return {};
    return {m_captureController->audioLevelLeft(), m_captureController->audioLevelRight()};
}

namespace {

// Asks the registry anew on each call and keeps nothing between calls; callers get ids and names,
// not device objects.
QList<SessionControlling::Device> registryDevices(MediaType type)
{
    QList<SessionControlling::Device> devices;
    for (const auto& device : CaptureDeviceSetup::systemRegistry().devices(type))
        devices.append({device->uniqueID(), device->localizedName()});
    return devices;
}

} // namespace

QList<SessionControlling::Device> SessionController::cameras() const
{
    return registryDevices(MediaType::Video);
}

QList<SessionControlling::Device> SessionController::microphones() const
{
    return registryDevices(MediaType::Audio);
}

SessionConfiguration SessionController::defaultConfiguration() const
{
    return defaultSessionConfiguration();
}

QList<Error> SessionController::deviceErrors() const
{
    if (!m_captureController)
        return {};
    const auto errors = m_captureController->deviceErrors();
    return {errors.begin(), errors.end()};
}

// The URL and the clock are left alone here, so the delegate can still ask for both until reset().
void SessionController::captureControllerDidFinishRecording(const std::optional<Error>& error)
{
    if (m_delegate)
        m_delegate->recordingDidFinish(error);
}

void SessionController::captureControllerDidFail(const Error& error)
{
    if (m_delegate)
        m_delegate->captureDidFail(error);
}
