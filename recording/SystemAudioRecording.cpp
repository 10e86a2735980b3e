#include "recording/SystemAudioRecording.h"

#include "platform/core/DispatchQueue.h"
#include "recording/RecordingLogging.h"

namespace {

// Until the shared system-audio object is part of the build, a setup cannot start.
class UnavailableSystemAudio final : public SystemAudioRecording {
public:
    SetupState setupState() const override { return SetupState::none; }
    void startRecordingSetup(Completion completion) override
    {
        qCWarning(lcRecording) << "System audio cannot be recorded in this build";
        platform::DispatchQueue::main().async([completion = std::move(completion)] {
            completion(platform::Error(
                QStringLiteral("SystemAudioErrorDomain"), 1,
                {{platform::LocalizedDescriptionKey, QStringLiteral("System audio cannot be recorded.")}}));
        });
    }
    void reassertRecordingDevice() override {}
    void stopRecordingSystemAudio() override {}
};

} // namespace

SystemAudioRecording& SystemAudioRecording::shared()
{
    static UnavailableSystemAudio shared;
    return shared;
}
