#pragma once

#include "platform/core/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace platform {
class UserDefaults;
}

// The recording setup the user chooses: the kind of movie, the camera resolution asked for, the camera,
// the microphones at their volumes and whether system audio is recorded at which gain. Device ids are
// kept as given; whether such a device exists is decided when the configuration is applied.
struct SessionConfiguration {
    enum class OutputChoice { standard = 0, proRes = 1 };
    enum class VideoResolution { automatic = 0, hd1440 = 1, hd1080 = 2, hd720 = 3 };

    struct AudioDeviceConfig {
        QString deviceUID;
        float volume = 1.0f;

        bool operator==(const AudioDeviceConfig&) const = default;
    };

    // None for an integer that is no raw value of the choice.
    static std::optional<OutputChoice> outputChoice(qint64 rawValue);
    static std::optional<VideoResolution> videoResolution(qint64 rawValue);

    // The JSON object with the keys "output", "resolution", "cameraDeviceUID" (only with a camera),
    // "systemAudio", "systemAudioInputGain" and "audioDeviceConfigs". Encoding fails for a volume or
    // gain that is not a finite number.
    platform::Result<QByteArray> encoded() const;
    // Every key but "cameraDeviceUID" is required; any other wrong or missing value is an error.
    static platform::Result<SessionConfiguration> decoded(const QByteArray& json);

    bool operator==(const SessionConfiguration&) const = default;

    OutputChoice output = OutputChoice::standard;
    VideoResolution resolution = VideoResolution::automatic;
    std::optional<QString> cameraDeviceUID;
    bool systemAudio = false;
    float systemAudioInputGain = 1.0f;
    QList<AudioDeviceConfig> audioDeviceConfigs;
};

// The user default that holds the session window's configuration from one launch to the next.
inline const QString defaultConfigurationKey = QStringLiteral("defaultConfiguration");

// Stores the JSON form as a data value under `key`; when it cannot be encoded the stored value stays.
void saveSessionConfiguration(platform::UserDefaults& defaults, const QString& key,
                              const SessionConfiguration& configuration);
// The configuration stored under `key`, or none when nothing readable is stored there.
std::optional<SessionConfiguration> loadSessionConfiguration(const platform::UserDefaults& defaults,
                                                             const QString& key);
