#include "recording/CaptureController.h"

#include "foundation/SystemAudioNotifications.h"
#include "platform/core/DispatchQueue.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/SampleBuffer.h"
#include "recording/RecordingLogging.h"

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr auto AudioLevelInterval = 100ms;
// A stop that the sample stream has not come to in this time (no device delivers any more) is
// performed on the main thread instead, so that the session never waits for it.
constexpr auto PendingStopDeadline = 10s;

} // namespace

// The controller's side on the capture callback queue: the pending actions and the movie URL, and the
// movie-file output's two delegates. The controller lets go of it at teardown, after which a report
// still on its way reaches nobody.
class CaptureController::SampleStream : public CaptureFileOutputDelegate,
                                        public CaptureFileOutputRecordingDelegate,
                                        public std::enable_shared_from_this<SampleStream> {
public:
    explicit SampleStream(CaptureController* controller)
        : m_controller(controller)
    {}

    void captureOutputDidOutputSampleBuffer(MovieFileOutput& output, const SampleBuffer& sample,
                                            CaptureConnection&) override
    {
        performPendingCaptureAction(output, sample);
    }

    void captureOutputDidFinishRecording(MovieFileOutput&, const QUrl&,
                                         const QList<std::shared_ptr<CaptureConnection>>&,
                                         const std::optional<Error>& error) override
    {
        if (m_controller)
            m_controller->finishRecording(error);
    }

    // Main thread.
    void detach() { m_controller = nullptr; }
    CaptureController* controller() const { return m_controller; }

    std::vector<CaptureAction> actions() const
    {
        const std::lock_guard lock(m_captureActionLock);
        return {m_captureActions.begin(), m_captureActions.end()};
    }
    void add(const CaptureAction& action)
    {
        const std::lock_guard lock(m_captureActionLock);
        m_captureActions.push_back(action);
    }
    void clear()
    {
        const std::lock_guard lock(m_captureActionLock);
        m_captureActions.clear();
        m_startPerformed = false;
    }
    // Takes the actions out, as when the output is stopped from the main thread; whether a start ran.
    bool takeAll()
    {
        const std::lock_guard lock(m_captureActionLock);
        m_captureActions.clear();
        return m_startPerformed;
    }
    bool hasPendingStop() const
    {
        const std::lock_guard lock(m_captureActionLock);
        return std::any_of(m_captureActions.begin(), m_captureActions.end(), [](const CaptureAction& action) {
            return action.kind == CaptureAction::Kind::stop;
        });
    }
    bool startPerformed() const
    {
        const std::lock_guard lock(m_captureActionLock);
        return m_startPerformed;
    }
    QUrl movieURL() const
    {
        const std::lock_guard lock(m_captureActionLock);
        return m_movieURL;
    }
    void setMovieURL(const QUrl& url)
    {
        const std::lock_guard lock(m_captureActionLock);
        m_movieURL = url;
    }

private:
    // Capture callback queue; the lock is held from the check through the output call to the clearing,
    // so that an action added meanwhile is neither lost nor cleared unperformed.
    void performPendingCaptureAction(MovieFileOutput& output, const SampleBuffer& sample)
    {
        const std::lock_guard lock(m_captureActionLock);
        if (m_captureActions.empty())
            return;
        const MediaTime time = sample.hostTime();
        if (!time.isValid() || time.value < 0)
            return;
        const HostTime hostTime = HostTime::fromMediaTime(time);
        // A buffer that holds the action's time performs it there, to the sample; one that begins
        // later performs it at its start.
        const MediaTime duration = sample.duration();
        const HostTime end =
            duration.isValid() && duration.value > 0
                ? hostTime + std::chrono::nanoseconds(HostTime::fromMediaTime(duration).nanoseconds())
                : hostTime;
        const auto isDue = [&](const CaptureAction& action) {
            return hostTime >= action.hostTime || end > action.hostTime;
        };
        // The start begins at the first sample at or after its time. Pause, resume and stop fall on their
        // own instant even when the sample that performs them comes later (a camera frame dropped on a
        // busy machine, a source that delivers in bursts): the recording then keeps exactly the time the
        // user recorded, and the output never cuts into what it has already written.
        const auto performedAt = [&](const CaptureAction& action) {
            return action.kind == CaptureAction::Kind::start ? std::max(hostTime, action.hostTime)
                                                             : action.hostTime;
        };
        while (!m_captureActions.empty() && isDue(m_captureActions.front())) {
            const CaptureAction action = m_captureActions.front();
            m_captureActions.pop_front();
            const HostTime at = performedAt(action);
            // A pause and a resume that fall on the same instant leave nothing to cut out; given to the
            // output they would open the movie with an empty span.
            if (action.kind == CaptureAction::Kind::pause && !m_captureActions.empty() &&
                m_captureActions.front().kind == CaptureAction::Kind::resume &&
                isDue(m_captureActions.front()) && performedAt(m_captureActions.front()) == at) {
                m_captureActions.pop_front();
                continue;
            }
            perform(action, output, at);
        }
    }

    void perform(const CaptureAction& action, MovieFileOutput& output, HostTime at)
    {
        switch (action.kind) {
        case CaptureAction::Kind::start:
            if (!m_startPerformed) {
                m_startPerformed = true;
                output.startRecording(m_movieURL, shared_from_this(), at);
            }
            break;
        case CaptureAction::Kind::pause:
            output.pauseRecording(at);
            break;
        case CaptureAction::Kind::resume:
            output.resumeRecording(at);
            break;
        case CaptureAction::Kind::stop:
            if (m_startPerformed)
                output.stopRecording(at);
            else
                reportNothingRecorded();
            output.setSampleDelegate(nullptr);
            m_captureActions.clear();
            break;
        }
    }

    void reportNothingRecorded()
    {
        DispatchQueue::main().async([weakSelf = weak_from_this()] {
            if (auto self = weakSelf.lock(); self && self->m_controller)
                self->m_controller->reportNothingRecorded();
        });
    }

    CaptureController* m_controller;
    mutable std::mutex m_captureActionLock;
    std::deque<CaptureAction> m_captureActions;
    QUrl m_movieURL;
    bool m_startPerformed = false;
};

CaptureController::CaptureController(CaptureDeviceSetup::Devices devices, SystemAudioRecording& systemAudio,
                                     const HostClock& clock, const Timer& timer, QObject* parent)
    : QObject(parent)
    , m_systemAudioRecording(systemAudio)
    , m_clock(clock)
    , m_timer(timer)
    , m_session(std::make_unique<CaptureSession>())
    , m_deviceSetup(std::move(devices), *m_session)
    , m_previewOutput(VideoPreviewOutput::create())
    , m_sampleStream(std::make_shared<SampleStream>(this))
{
    connect(m_session.get(), &CaptureSession::runtimeError, this, &CaptureController::sessionRuntimeError);
    m_deviceSetup.watchDeviceChanges(this, [this] { devicesDidChange(); });
    m_session->startRunning();
    setUpFileOutput();
    if (!m_session->addOutput(m_previewOutput))
        qCWarning(lcRecording) << "The capture session takes no camera preview";
    m_audioLevelTimer = new QTimer(this);
    m_audioLevelTimer->setInterval(AudioLevelInterval);
    connect(m_audioLevelTimer, &QTimer::timeout, this, &CaptureController::updateAudioLevels);
    m_audioLevelTimer->start();
}

CaptureController::~CaptureController()
{
    tearDown();
}

void CaptureController::tearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    m_delegate = nullptr;
    m_sampleStream->detach();
    m_audioLevelTimer->stop();
    m_systemAudioDeviceChangeObserver.reset();
    m_previewOutput->setFrameHandler({});
    if (m_fileOutput)
        m_fileOutput->setSampleDelegate(nullptr);
    m_session->stopRunning();
    // The pipeline and every device element go with the session, so the camera is free now.
    m_deviceSetup.forgetDevices();
    m_session.reset();
}

void CaptureController::setConfiguration(std::optional<SessionConfiguration> configuration)
{
    m_configuration = std::move(configuration);
}

void CaptureController::setUpFileOutput()
{
    if (m_fileOutput) {
        m_fileOutput->setSampleDelegate(nullptr);
        m_session->removeOutput(m_fileOutput);
    }
    m_fileOutput = MovieFileOutput::create(m_clock, m_timer);
    m_fileOutput->setMovieFragmentInterval(MediaTime(60, 1));
    m_fileOutput->setSampleDelegate(m_sampleStream);
    m_deviceSetup.setFileOutput(m_fileOutput);
    if (!m_session->addOutput(m_fileOutput))
        qCWarning(lcRecording) << "The capture session takes no movie-file output";
}

QUrl CaptureController::movieURL() const
{
    return m_sampleStream->movieURL();
}

void CaptureController::setMovieURL(const QUrl& url, const ReservedMovieFile* placeholder)
{
    m_sampleStream->setMovieURL(url);
    if (url.isEmpty() || m_tornDown)
        return;
    // The writer opens and empties the file it is given, so the placeholder goes first; a file that is
    // not this process's placeholder is never removed.
    if (placeholder && placeholder->url() == url)
        placeholder->removePlaceholder();
    if (const Status prepared = m_fileOutput->prepareRecording(url); !prepared)
        qCInfo(lcRecording) << "The movie writer is not ready in advance:"
                            << prepared.error().localizedDescription();
}

std::vector<CaptureAction> CaptureController::captureActions() const
{
    return m_sampleStream->actions();
}

void CaptureController::addCaptureAction(const CaptureAction& action)
{
    if (action.kind != CaptureAction::Kind::stop) {
        m_sampleStream->add(action);
        return;
    }
    if (!m_sampleStream->startPerformed() && !outputHasConnections()) {
        // No device can deliver the sample that would perform the start or this stop.
        m_sampleStream->takeAll();
        reportNothingRecorded();
        return;
    }
    m_sampleStream->add(action);
    watchPendingStop();
}

void CaptureController::clearCaptureActions()
{
    m_sampleStream->clear();
}

void CaptureController::stopRecordingNow()
{
    const bool started = m_sampleStream->takeAll();
    m_fileOutput->setSampleDelegate(nullptr);
    if (started)
        m_fileOutput->stopRecording();
    else
        reportNothingRecorded();
}

void CaptureController::attachSampleDelegate()
{
    m_fileOutput->setSampleDelegate(m_sampleStream);
}

bool CaptureController::outputHasConnections() const
{
    const auto connections = m_fileOutput->connections();
    return std::any_of(connections.begin(), connections.end(),
                       [](const auto& connection) { return connection->isEnabled(); });
}

void CaptureController::watchPendingStop()
{
    m_timer.schedule(PendingStopDeadline, [self = QPointer<CaptureController>(this)] {
        if (self)
            self->performOverdueStop();
    });
}

void CaptureController::performOverdueStop()
{
    if (m_tornDown || !m_sampleStream->hasPendingStop())
        return;
    qCWarning(lcRecording) << "No sample reached the pending stop in time; the output is stopped now";
    stopRecordingNow();
}

void CaptureController::reportNothingRecorded()
{
    qCWarning(lcRecording) << "The recording stopped before anything was recorded";
    DispatchQueue::main().async([self = QPointer<CaptureController>(this)] {
        if (self)
            self->finishRecording(MediaErrors::noMediaRecorded());
    });
}

void CaptureController::finishRecording(const std::optional<Error>& error)
{
    if (m_delegate)
        m_delegate->captureControllerDidFinishRecording(error);
}

void CaptureController::sessionRuntimeError(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(CaptureSessionErrorKey);
    if (value.metaType() != QMetaType::fromType<Error>()) {
        qCInfo(lcRecording) << "A runtime error without an error is ignored";
        return;
    }
    const Error error = value.value<Error>();
    qCWarning(lcRecording) << "Capture session runtime error:" << error.localizedDescription();
    if (m_delegate)
        m_delegate->captureControllerDidFail(error);
}

void CaptureController::setPreviewFrameHandler(PreviewFrameHandler handler)
{
    m_previewOutput->setFrameHandler(std::move(handler));
}

QImage CaptureController::latestPreviewFrame() const
{
    return m_previewOutput->latestFrame();
}

void CaptureController::setPreviewSize(const QSize& size)
{
    m_previewOutput->setFrameSize(size);
    m_previewOutput->setActive(!size.isEmpty());
}

// Levels

void CaptureController::updateAudioLevels()
{
    if (m_fileOutput)
        m_levels = audioLevels(m_fileOutput->connections());
}

CaptureController::Levels
CaptureController::audioLevels(const QList<std::shared_ptr<CaptureConnection>>& connections)
{
    Levels levels{NoAudioLevel, NoAudioLevel};
    const auto raise = [](float& level, float measured) {
        if (!std::isnan(measured))
            level = std::max(level, measured);
    };
    for (const auto& connection : connections) {
        const auto& channels = connection->audioChannels();
        if (channels.isEmpty())
            continue;
        raise(levels.left, channels[0]->averagePowerLevel());
        raise(levels.right, channels[channels.size() > 1 ? 1 : 0]->averagePowerLevel());
    }
    return levels;
}

// System audio

void CaptureController::updateSystemAudioRecording()
{
    if (!m_configuration || m_tornDown)
        return;
    if (!m_configuration->systemAudio) {
        m_systemAudioRecording.stopRecordingSystemAudio();
        return;
    }
    switch (m_systemAudioRecording.setupState()) {
    case SystemAudioRecording::SetupState::none:
        m_systemAudioRecording.startRecordingSetup(
            [self = QPointer<CaptureController>(this)](const std::optional<Error>& error) {
                if (self)
                    self->handleSystemAudioSetupResult(error);
            });
        break;
    case SystemAudioRecording::SetupState::starting:
        // The setup makes the loopback device the default output itself once it gets there; a
        // second writer now could race its restore on a cancel.
        break;
    case SystemAudioRecording::SetupState::running:
        m_systemAudioRecording.reassertRecordingDevice();
        if (!m_systemAudioDeviceChangeObserver)
            observeDefaultOutputChanges();
        break;
    }
}

void CaptureController::handleSystemAudioSetupResult(const std::optional<Error>& error)
{
    if (m_tornDown)
        return;
    if (error) {
        qCWarning(lcRecording) << "System audio cannot be recorded:" << error->localizedDescription();
        if (m_delegate)
            m_delegate->captureControllerDidFail(*error);
        return;
    }
    observeDefaultOutputChanges();
}

void CaptureController::observeDefaultOutputChanges()
{
    m_systemAudioDeviceChangeObserver.reset();
    m_systemAudioDeviceChangeObserver = PrivateNotificationObserver::observe<NoPayload>(
        systemAudioDefaultOutputDeviceChangedNotification(), nullptr, &DispatchQueue::main(),
        [self = QPointer<CaptureController>(this)](const Notification&, std::optional<NoPayload>) {
            if (self)
                self->updateSystemAudioRecording();
        });
}

// Device inputs

void CaptureController::applyConfiguration()
{
    if (!m_configuration || m_tornDown)
        return;
    m_deviceSetup.apply(*m_configuration);
    // The first recording would otherwise wait for the encoders' plugins to load.
    if (m_fileOutput)
        m_fileOutput->loadEncodersInBackground();
}

void CaptureController::devicesDidChange()
{
    // A configured device that went away (its sound server restarted, its plug pulled) is recorded again
    // once it is back; a running recording keeps the tracks it started with.
    if (!m_configuration || m_tornDown || (m_fileOutput && m_fileOutput->isRecording()))
        return;
    m_deviceSetup.apply(*m_configuration);
}

void CaptureController::applyVolumes()
{
    if (m_configuration && !m_tornDown)
        m_deviceSetup.applyVolumes(*m_configuration);
}
