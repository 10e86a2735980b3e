#pragma once

#include "platform/core/Error.h"
#include "platform/core/MediaTime.h"
#include "platform/core/Result.h"
#include "recording/SessionConfiguration.h"

#include <QList>
#include <QSize>
#include <QUrl>
#include <optional>

class CapturePreview;
class SessionControllerDelegate;

// What the session window asks of the recording session: its configuration, the recording commands,
// the state of the current recording, the camera's preview and the few readings of the capture engine
// the window shows. The window hears back through SessionControllerDelegate. The session controller
// implements it; tests drive a fake.
//
// Threads: main thread only; the delegate is told there.
class SessionControlling {
public:
    struct AudioLevels {
        float left = 0.0f;
        float right = 0.0f;
    };

    // The current recording at this moment, read in one step under the recording clock's lock.
    struct RecordingState {
        bool started = false; // a recording was started and the session has not been reset since
        bool running = false; // recording now, neither paused nor stopped
        bool paused = false;
        platform::MediaTime recordedTime = platform::MediaTime::invalid(); // pauses excluded
    };

    // A capture device as the device menus list it.
    struct Device {
        QString uniqueID;
        QString localizedName;
    };

    virtual ~SessionControlling() = default;

    virtual void setDelegate(SessionControllerDelegate* delegate) = 0;

    virtual const std::optional<SessionConfiguration>& configuration() const = 0;
    // Every assignment, an equal value too, applies it and ends in sessionConfigurationDidChange().
    virtual void setConfiguration(std::optional<SessionConfiguration> configuration) = 0;
    // Takes the configuration's system-audio gain and microphone volumes and applies them alone: the
    // devices and the default output stay as they are, and no change event follows.
    virtual void setInputVolumes(const SessionConfiguration& configuration) = 0;

    // The built-in setup on the default camera and microphone there are now.
    virtual SessionConfiguration defaultConfiguration() const = 0;

    virtual RecordingState recordingState() const = 0;
    virtual const std::optional<QUrl>& movieURL() const = 0;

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
    // The cameras and the microphones there are now.
    virtual QList<Device> cameras() const = 0;
    virtual QList<Device> microphones() const = 0;
    // System audio first, then the microphones, then the camera.
    virtual QList<platform::Error> deviceErrors() const = 0;
    // The camera's newest frame, across discards.
    virtual CapturePreview& preview() = 0;
};
