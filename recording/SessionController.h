#pragma once

#include "platform/core/HostClock.h"
#include "platform/core/Result.h"
#include "platform/core/Timer.h"
#include "platform/core/UserDefaults.h"
#include "recording/AudioMonitor.h"
#include "recording/CaptureController.h"
#include "recording/CapturePreview.h"
#include "recording/RecordingClock.h"
#include "recording/ReservedMovieFile.h"
#include "recording/SessionConfiguration.h"
#include "recording/SessionControllerDelegate.h"
#include "recording/SessionControlling.h"
#include "recording/SystemAudioRecording.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// The recording session behind the session window: holds the configuration and hands every change of
// it to capture and monitoring, starts, pauses, resumes, stops and discards recordings into a
// temporary movie, and tells its delegate. It is what the session window asks (SessionControlling).
//
// Threads: main thread only; the delegate is told there.
class SessionController : public SessionControlling, public CaptureControllerDelegate {
public:
    static inline const QString MovieFileName = QStringLiteral("Quillmote Orvanta.mov");

    // What the session works with; the system's unless a caller says otherwise.
    struct Environment {
        const platform::HostClock* clock = &platform::HostClock::system();
        const platform::Timer* timer = &platform::Timer::main();
        CaptureDeviceSetup::Devices devices = CaptureDeviceSetup::Devices::system();
        SystemAudioRecording* systemAudio = nullptr;      // the shared one when null
        std::shared_ptr<platform::UserDefaults> defaults; // the standard ones when null
        // The folder of the temporary movies.
        std::function<platform::Result<QString>()> movieFolder;
        // When set, the capture controller and the monitor (GStreamer, the devices, the sound server)
        // are made when first needed rather than with the session: an application shows its window
        // first.
        bool startsCaptureOnFirstUse = false;
        // The preview the session's frames go to, owned by the caller and outliving the session; the
        // session's own when null.
        CapturePreview* preview = nullptr;
    };

    SessionController();
    explicit SessionController(Environment environment);
    ~SessionController() override;
    SessionController(const SessionController&) = delete;
    SessionController& operator=(const SessionController&) = delete;

    SessionControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SessionControllerDelegate* delegate) override { m_delegate = delegate; }

    // Every assignment, of an equal value too, and every change in place runs the change hook.
    const std::optional<SessionConfiguration>& configuration() const override { return m_configuration; }
    void setConfiguration(std::optional<SessionConfiguration> configuration) override;
    void modifyConfiguration(const std::function<void(SessionConfiguration&)>& change);
    // Takes the system-audio gain and the microphone volumes of `configuration` for the devices already
    // configured (matched by unique id) and applies them to the capture and the monitor. Nothing else
    // is re-applied (no device, no default output) and the change hook does not run.
    void setInputVolumes(const SessionConfiguration& configuration) override;

    RecordingClock& recordingClock() const { return *m_recordingClock; }
    // Made with the session, or on first use (Environment::startsCaptureOnFirstUse).
    CaptureController& captureController();
    AudioMonitor& audioMonitor();
    const std::optional<QUrl>& movieURL() const override { return m_movieURL; }
    SessionConfiguration defaultConfiguration() const override;
    RecordingState recordingState() const override;
    CapturePreview& preview() override { return *m_preview; }

    void reset() override;
    platform::Status startRecording() override;
    void pauseRecording() override;
    void resumeRecording() override;
    void stopRecording() override;
    void cancelRecording() override;
    void updateAudioMonitor() override;

    // The capture controller of the moment's session and readings.
    void startCapture() override;
    void stopCapture() override;
    QSize videoDimensions() const override;
    AudioLevels audioLevels() const override;
    QList<Device> cameras() const override;
    QList<Device> microphones() const override;
    QList<platform::Error> deviceErrors() const override;

    void captureControllerDidFinishRecording(const std::optional<platform::Error>& error) override;
    void captureControllerDidFail(const platform::Error& error) override;

private:
    std::unique_ptr<CaptureController> makeCaptureController();
    void configurationDidChange();
    void handConfigurationToCapture();
    void addPauseOrResume(RecordingClock::Action action);

    Environment m_environment;
    SessionControllerDelegate* m_delegate = nullptr;
    std::optional<SessionConfiguration> m_configuration;
    std::unique_ptr<RecordingClock> m_recordingClock;
    CapturePreview m_ownPreview;
    CapturePreview* m_preview;
    std::unique_ptr<CaptureController> m_captureController;
    std::unique_ptr<AudioMonitor> m_audioMonitor;
    std::optional<QUrl> m_movieURL;
    std::optional<ReservedMovieFile> m_placeholder;
};
