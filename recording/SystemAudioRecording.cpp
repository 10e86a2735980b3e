#include "recording/SystemAudioRecording.h"

#include "recording/systemaudio/SystemAudio.h"
#include "recording/systemaudio/SystemAudioRecordingSetup.h"

namespace {

// The shared system-audio object and its recording setup. A setup has succeeded once its play-through
// runs; until then it makes the loopback device the default output by itself.
class SharedSystemAudio final : public SystemAudioRecording {
public:
    SetupState setupState() const override
    {
        const auto setup = SystemAudio::shared().recordingSetup();
        if (!setup || setup->hasEnded())
            return SetupState::none;
        return setup->playthrough() ? SetupState::running : SetupState::starting;
    }
    void startRecordingSetup(Completion completion) override
    {
        SystemAudio::shared().startRecordingSystemAudio(std::move(completion));
    }
    void reassertRecordingDevice() override
    {
        if (const auto setup = SystemAudio::shared().recordingSetup(); setup && setup->playthrough())
            setup->reassertRecordingDevice();
    }
    void stopRecordingSystemAudio() override { SystemAudio::shared().stopRecordingSystemAudio(); }
};

} // namespace

SystemAudioRecording& SystemAudioRecording::shared()
{
    static SharedSystemAudio shared;
    return shared;
}
