/*
 * Presents the process-wide SystemAudio as a SystemAudioRecording and remembers which setup
 * finished starting. The state comes from comparing that setup with the current one, so a setup
 * begun elsewhere reads as starting.
 */
#include "app/SharedSystemAudioRecording.h"

#include "recording/systemaudio/SystemAudio.h"
#include "recording/systemaudio/SystemAudioRecordingSetup.h"

SystemAudioRecording::SetupState SharedSystemAudioRecording::setupState() const
{
    const auto setup = SystemAudio::shared().recordingSetup();
    if (!setup || setup->hasEnded())
        return SetupState::none;
    return setup == m_runningSetup.lock() ? SetupState::running : SetupState::starting;
}

void SharedSystemAudioRecording::startRecordingSetup(Completion completion)
{
    // The callback is made before the call returns its setup, so both share this holder. If the
    // callback runs before the assignment, the holder is still empty and the current setup is
    // used.
    auto started = std::make_shared<std::weak_ptr<SystemAudioRecordingSetup>>();
    *started = SystemAudio::shared().startRecordingSystemAudio(
        [this, started, completion = std::move(completion)](const std::optional<platform::Error>& error) {
            if (!error)
                m_runningSetup = started->expired() ? SystemAudio::shared().recordingSetup() : *started;
            if (completion)
                completion(error);
        });
}

void SharedSystemAudioRecording::reassertRecordingDevice()
{
    if (setupState() == SetupState::running)
        SystemAudio::shared().recordingSetup()->reassertRecordingDevice();
}

void SharedSystemAudioRecording::stopRecordingSystemAudio()
{
    // Forgotten first, so setupState() cannot report running while the stop is under way.
    m_runningSetup.reset();
    SystemAudio::shared().stopRecordingSystemAudio();
}
