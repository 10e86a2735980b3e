#pragma once

#include "platform/core/Error.h"

#include <optional>

// Told by the capture controller about its movie and its failures.
//
// Threads: both are called on the main thread.
class CaptureControllerDelegate {
public:
    virtual ~CaptureControllerDelegate() = default;
    // The movie-file output is done with the movie; the error is the output's, when it gave one.
    virtual void captureControllerDidFinishRecording(const std::optional<platform::Error>& error) = 0;
    // A capture-session runtime error or a failed system-audio setup.
    virtual void captureControllerDidFail(const platform::Error& error) = 0;
};
