#pragma once

#include "platform/core/Error.h"

#include <optional>

// What the session window hears from the session controller.
//
// Threads: every call is made on the main thread.
class SessionControllerDelegate {
public:
    virtual ~SessionControllerDelegate() = default;
    // The configuration has reached capture and monitoring; the capture controller may be a new one.
    virtual void sessionConfigurationDidChange() = 0;
    // The movie URL is set, the clock has its start entry and the start waits on the sample stream.
    virtual void recordingDidStart() = 0;
    virtual void recordingDidPauseOrResume(bool paused) = 0;
    // A runtime or system-audio error to show; per-device errors are the capture controller's.
    virtual void captureDidFail(const platform::Error& error) = 0;
    // The output is done with the movie at the session's movie URL.
    virtual void recordingDidFinish(const std::optional<platform::Error>& error) = 0;
};
