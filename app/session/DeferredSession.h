#pragma once

#include "recording/CapturePreview.h"
#include "recording/SessionControlling.h"

#include <functional>
#include <memory>

// A recording session made on its first use: the session window is built and painted before the
// libraries of the recording engine are loaded. It keeps the preview the made session fills, so that a
// canvas can connect to it before there is a session.
//
// Threads: main thread only, as the session it stands for.
class DeferredSession : public SessionControlling {
public:
    // `make` is called once, on the first use, with the preview the session is to fill.
    using MakeSession = std::function<std::unique_ptr<SessionControlling>(CapturePreview& preview)>;

    explicit DeferredSession(MakeSession make);
    ~DeferredSession() override;

    bool isMade() const { return m_session != nullptr; }
    SessionControlling& session() const;

    void setDelegate(SessionControllerDelegate* delegate) override;
    const std::optional<SessionConfiguration>& configuration() const override;
    void setConfiguration(std::optional<SessionConfiguration> configuration) override;
    void setInputVolumes(const SessionConfiguration& configuration) override;
    SessionConfiguration defaultConfiguration() const override;
    RecordingState recordingState() const override;
    const std::optional<QUrl>& movieURL() const override;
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
    QList<Device> cameras() const override;
    QList<Device> microphones() const override;
    QList<platform::Error> deviceErrors() const override;
    CapturePreview& preview() override { return m_preview; }

private:
    MakeSession m_make;
    mutable CapturePreview m_preview; // outlives the session, which fills it
    mutable std::unique_ptr<SessionControlling> m_session;
};
