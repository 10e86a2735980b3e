#pragma once

#include "app/session/SessionControlling.h"
#include "recording/SessionControllerDelegate.h"

#include <memory>

class SessionController;
class CapturePreview;

// The recording engine's session controller behind the session window's interface: it passes the
// commands on, reads the capture controller of the moment (a discard replaces it) and hands the
// controller's reports to the window.
//
// Threads: main thread only, as the session controller.
class SessionControllerAdapter final : public SessionControlling, public SessionControllerDelegate {
public:
    explicit SessionControllerAdapter(std::unique_ptr<SessionController> controller);
    ~SessionControllerAdapter() override;

    SessionController& controller() const { return *m_controller; }
    CapturePreview& preview() const;

    void setEvents(SessionEvents* events) override { m_events = events; }
    std::optional<SessionConfiguration> configuration() const override;
    void setConfiguration(const std::optional<SessionConfiguration>& configuration) override;
    void setInputVolumes(const SessionConfiguration& configuration) override;
    RecordingClock& recordingClock() override;
    std::optional<QUrl> movieURL() const override;
    platform::Status startRecording() override;
    void pauseRecording() override;
    void resumeRecording() override;
    void stopRecording() override;
    void cancelRecording() override;
    void reset() override;
    void updateAudioMonitor() override;
    void startCapture() override;
    void stopCapture() override;
    QSize videoDimensions() const override;
    AudioLevels audioLevels() const override;
    QList<platform::Error> deviceErrors() const override;

    // SessionControllerDelegate
    void sessionConfigurationDidChange() override;
    void recordingDidStart() override;
    void recordingDidPauseOrResume(bool paused) override;
    void captureDidFail(const platform::Error& error) override;
    void recordingDidFinish(const std::optional<platform::Error>& error) override;

private:
    std::unique_ptr<SessionController> m_controller;
    SessionEvents* m_events = nullptr;
};
