#pragma once

#include "foundation/PrivateNotificationObserver.h"
#include "platform/core/HostClock.h"
#include "platform/core/Result.h"
#include "platform/core/Timer.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/MovieFileOutput.h"
#include "platform/media/VideoPreviewOutput.h"
#include "recording/CaptureAction.h"
#include "recording/CaptureControllerDelegate.h"
#include "recording/CaptureDeviceSetup.h"
#include "recording/ReservedMovieFile.h"
#include "recording/SessionConfiguration.h"
#include "recording/SystemAudioRecording.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The capture engine of a session: one always-running capture session whose movie-file output records
// the configured camera, microphones and system audio. Capture actions wait in a queue and each is
// performed at the first sample at or after its host time, so start, pause, resume and stop are
// sample-accurate. A stop that cannot be performed because nothing was recorded is reported at once
// as finished with an error. Levels are measured every 0.1 s; the camera's newest frame is handed to the
// preview frame handler. The devices' inputs are set up by its CaptureDeviceSetup, and set up again when
// devices come or go while nothing is recorded, so that a configured device that is back is used again.
//
// Threads: every member is called on the main thread, and the delegate and the frame handler are told
// there. The sample callback runs on the capture session's streaming threads and only reads and
// clears the pending actions, under the action lock; the movie URL is read there under the same lock.
class CaptureController final : public QObject {
    Q_OBJECT
public:
    struct Levels {
        float left = 0;
        float right = 0;
    };

    static constexpr float NoAudioLevel = -240.0f;

    explicit CaptureController(CaptureDeviceSetup::Devices devices = CaptureDeviceSetup::Devices::system(),
                               SystemAudioRecording& systemAudio = SystemAudioRecording::shared(),
                               const platform::HostClock& clock = platform::HostClock::system(),
                               const platform::Timer& timer = platform::Timer::main(),
                               QObject* parent = nullptr);
    ~CaptureController() override;

    CaptureControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(CaptureControllerDelegate* delegate) { m_delegate = delegate; }

    const std::optional<SessionConfiguration>& configuration() const { return m_configuration; }
    void setConfiguration(std::optional<SessionConfiguration> configuration);

    platform::CaptureSession& session() const { return *m_session; }
    const std::shared_ptr<platform::MovieFileOutput>& fileOutput() const { return m_fileOutput; }
    // The camera, microphones and system audio as inputs of the session.
    const CaptureDeviceSetup& deviceSetup() const { return m_deviceSetup; }
    platform::VideoDimensions videoDimensions() const { return m_deviceSetup.videoDimensions(); }
    float audioLevelLeft() const { return m_levels.left; }
    float audioLevelRight() const { return m_levels.right; }

    // Where the next start writes. A placeholder this process made at that path (and only such a file)
    // is removed, and the movie writer is made ready there, so that the start on the sample stream
    // only switches it on.
    QUrl movieURL() const;
    void setMovieURL(const QUrl& url, const ReservedMovieFile* placeholder = nullptr);

    // The pending actions, in the order they were asked for.
    std::vector<CaptureAction> captureActions() const;
    void addCaptureAction(const CaptureAction& action);
    void clearCaptureActions();
    // Stops the output now (a stop while paused) and lets go of the sample stream; with nothing
    // recorded, reports the finish at once with an error.
    void stopRecordingNow();
    // Makes this controller the output's sample delegate again after a stop.
    void attachSampleDelegate();

    void setUpFileOutput();
    void applyConfiguration();
    void applyVolumes();
    void updateSystemAudioRecording();
    std::vector<platform::Error> deviceErrors() const { return m_deviceSetup.deviceErrors(); }
    void updateAudioLevels();
    static Levels audioLevels(const QList<std::shared_ptr<platform::CaptureConnection>>& connections);

    // The camera's newest frame (RGB32) for a preview, on the main thread; frames the main thread has
    // no time for are skipped, never waited for.
    using PreviewFrameHandler = platform::VideoPreviewOutput::FrameHandler;
    void setPreviewFrameHandler(PreviewFrameHandler handler);
    QImage latestPreviewFrame() const;
    // The size (device pixels) a canvas shows the preview at, empty while none is on screen: frames are
    // scaled to fit it, and none is converted while it is empty.
    void setPreviewSize(const QSize& size);

    // Stops the level timer and the session (the camera is free when this returns) and lets go of the
    // system-audio observation; nothing is reported afterwards. The destructor does the same.
    void tearDown();

private:
    class SampleStream;

    void handleSystemAudioSetupResult(const std::optional<platform::Error>& error);
    void observeDefaultOutputChanges();
    void sessionRuntimeError(const QVariantMap& userInfo);
    void devicesDidChange();
    void finishRecording(const std::optional<platform::Error>& error);
    void reportNothingRecorded();
    void watchPendingStop();
    void performOverdueStop();
    bool outputHasConnections() const;

    CaptureControllerDelegate* m_delegate = nullptr;
    SystemAudioRecording& m_systemAudioRecording;
    const platform::HostClock& m_clock;
    const platform::Timer& m_timer;
    std::unique_ptr<platform::CaptureSession> m_session;
    // Uses the session: declared after it, and forgets its devices when the session goes.
    CaptureDeviceSetup m_deviceSetup;
    std::unique_ptr<PrivateNotificationObserver> m_systemAudioDeviceChangeObserver;
    QTimer* m_audioLevelTimer = nullptr;
    Levels m_levels{0, 0};
    std::shared_ptr<platform::MovieFileOutput> m_fileOutput;
    std::shared_ptr<platform::VideoPreviewOutput> m_previewOutput;
    std::shared_ptr<SampleStream> m_sampleStream;
    std::optional<SessionConfiguration> m_configuration;
    bool m_tornDown = false;
};
