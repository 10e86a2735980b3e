/*
 * Fills in a configuration from fixed values and two optional device ids. The overload without
 * arguments first asks the system registry for both ids and then calls the other one, so only it
 * touches the registry.
 */
#include "recording/DefaultSessionConfiguration.h"

#include "platform/media/CaptureDeviceRegistry.h"
#include "recording/CaptureDeviceSetup.h"

namespace {

std::optional<QString> defaultDeviceUID(platform::MediaType type)
{
    const std::shared_ptr<platform::CaptureDevice> device =
        CaptureDeviceSetup::systemRegistry().defaultDevice(type);
    // With no default device there is no id, which leaves the camera unset or the microphone list
    // empty.
    if (!device)
        return std::nullopt;
    return device->uniqueID();
}

} // namespace

SessionConfiguration defaultSessionConfiguration(const std::optional<QString>& defaultCameraUID,
                                                 const std::optional<QString>& defaultMicrophoneUID)
{
    SessionConfiguration configuration;
    configuration.output = SessionConfiguration::OutputChoice::standard;
    configuration.resolution = SessionConfiguration::VideoResolution::automatic;
    configuration.cameraDeviceUID = defaultCameraUID;
    configuration.systemAudio = false;
    configuration.systemAudioInputGain = 1.0f;
    // The list holds one entry or none, so a missing microphone is never stored as an empty id.
    if (defaultMicrophoneUID)
        configuration.audioDeviceConfigs.append({*defaultMicrophoneUID, 1.0f});
    return configuration;
}

SessionConfiguration defaultSessionConfiguration()
{
    return defaultSessionConfiguration(defaultDeviceUID(platform::MediaType::Video),
                                       defaultDeviceUID(platform::MediaType::Audio));
}
