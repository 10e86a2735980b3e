#pragma once

#include "platform/core/Error.h"

#include <optional>

// What the recording session reports to the session window, after the session controller's delegate.
//
// Threads: every call arrives on the main thread.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    virtual void sessionConfigurationDidChange() = 0;
    virtual void recordingDidStart() = 0;
    virtual void recordingDidPauseOrResume(bool paused) = 0;
    virtual void captureDidFail(const platform::Error& error) = 0;
    virtual void recordingDidFinish(const std::optional<platform::Error>& error) = 0;
};
