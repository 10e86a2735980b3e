#include "recording/DefaultSessionConfiguration.h"

SessionConfiguration defaultSessionConfiguration(const std::optional<QString>& defaultCameraUID,
                                                 const std::optional<QString>& defaultMicrophoneUID)
{
    SessionConfiguration configuration;
    configuration.output = SessionConfiguration::OutputChoice::standard;
    configuration.resolution = SessionConfiguration::VideoResolution::automatic;
    configuration.cameraDeviceUID = defaultCameraUID;
    configuration.systemAudio = false;
    configuration.systemAudioInputGain = 1.0f;
    if (defaultMicrophoneUID)
        configuration.audioDeviceConfigs.append({*defaultMicrophoneUID, 1.0f});
    return configuration;
}
