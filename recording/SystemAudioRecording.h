#pragma once

#include "platform/core/Error.h"

#include <functional>
#include <optional>

// What the capture controller needs of system-audio recording: the process-wide recording setup that
// routes the computer's sound through the loopback device, its stop, and making the loopback device
// the default output again once the setup runs.
//
// Threads: main thread only; the completion of startRecordingSetup() runs on the main thread, after
// a failed setup has been dropped.
class SystemAudioRecording {
public:
    enum class SetupState { none, starting, running };
    using Completion = std::function<void(const std::optional<platform::Error>& error)>;

    virtual ~SystemAudioRecording() = default;

    virtual SetupState setupState() const = 0;
    // Makes a new setup the shared one and starts it.
    virtual void startRecordingSetup(Completion completion) = 0;
    // Makes the running setup's recording device the default output again, through the setup's own
    // serial writer, so that a stop or cancel that follows always restores the user's output. Does
    // nothing unless a setup runs.
    virtual void reassertRecordingDevice() = 0;
    virtual void stopRecordingSystemAudio() = 0;

    // The one over the shared system-audio object.
    static SystemAudioRecording& shared();
};
