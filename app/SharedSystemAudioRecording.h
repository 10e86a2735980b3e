#pragma once

#include "recording/SystemAudioRecording.h"

#include <memory>

class SystemAudioRecordingSetup;

// The capture engine's system-audio recording over the system-audio module's shared object: its
// recording setup, the setup's serial writer for making the loopback device the default output again,
// and its stop.
//
// Threads: main thread only.
class SharedSystemAudioRecording final : public SystemAudioRecording {
public:
    SetupState setupState() const override;
    void startRecordingSetup(Completion completion) override;
    void reassertRecordingDevice() override;
    void stopRecordingSystemAudio() override;

private:
    // The shared setup once it reported success.
    std::weak_ptr<SystemAudioRecordingSetup> m_runningSetup;
};
