#pragma once

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "recording/SessionConfiguration.h"

#include <QList>
#include <QSize>
#include <QUrl>
#include <optional>

class RecordingClock;
class SessionEvents;

// What the session window asks of the recording session behind it: its configuration, the recording
// commands, the clock of the current recording and the few readings of the capture engine the window
// shows. The session controller stands behind it in the application; tests drive a fake.
//
// Threads: main thread only; the events are reported there.
class SessionControlling {
public:
    struct AudioLevels {
        float left = 0.0f;
        float right = 0.0f;
    };

    virtual ~SessionControlling() = default;

    virtual void setEvents(SessionEvents* events) = 0;

    virtual std::optional<SessionConfiguration> configuration() const = 0;
    // Every assignment, an equal value too, applies it and ends in sessionConfigurationDidChange().
    virtual void setConfiguration(const std::optional<SessionConfiguration>& configuration) = 0;
    // Takes the configuration's system-audio gain and microphone volumes and applies them alone: the
    // devices and the default output stay as they are, and no change event follows.
    virtual void setInputVolumes(const SessionConfiguration& configuration) = 0;

    // Replaced by reset(); never null.
    virtual RecordingClock& recordingClock() = 0;
    virtual std::optional<QUrl> movieURL() const = 0;

    virtual platform::Status startRecording() = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual void stopRecording() = 0;
    virtual void cancelRecording() = 0;
    virtual void reset() = 0;
    virtual void updateAudioMonitor() = 0;

    // The capture engine's side.
    virtual void startCapture() = 0;
    virtual void stopCapture() = 0;
    virtual QSize videoDimensions() const = 0;
    virtual AudioLevels audioLevels() const = 0;
    // System audio first, then the microphones, then the camera.
    virtual QList<platform::Error> deviceErrors() const = 0;
};
