/*
 * Turns a configuration into JSON and back, and keeps it in the user defaults. Encoding checks
 * that the gain and volumes are finite before it builds the object; decoding reads one key after
 * another and returns the first error it meets. Saving and loading log such errors instead of
 * returning them: a failed save leaves the stored value untouched, and a failed load looks to its
 * caller like no stored value.
 */
#include "recording/SessionConfiguration.h"

#include "platform/core/Format.h"
#include "platform/core/JsonDecoder.h"
#include "platform/core/UserDefaults.h"
#include "recording/RecordingLogging.h"

#include <QLoggingCategory>
#include <cmath>
#include <nlohmann/json.hpp>

using platform::JsonDecoder;
using platform::Result;

namespace {

constexpr qint64 coderInvalidValueError = 4866;

platform::Error invalidValue(const QString& key)
{
    return platform::Error(
        platform::CocoaErrorDomain, coderInvalidValueError,
        {{platform::LocalizedDescriptionKey,
          platform::format(QStringLiteral("The value for the key \u201c%@\u201d is not a finite number."),
                           key)}});
}

// Reports a number that was read correctly but belongs to no choice, as a corrupt value and not as
// a missing one.
platform::Error notARawValue(const QString& key, qint64 rawValue)
{
    return platform::Error(
        platform::CocoaErrorDomain, platform::CoderReadCorruptError,
        {{platform::LocalizedDescriptionKey,
          platform::format(QStringLiteral("%ld is not a valid value for the key \u201c%@\u201d."), rawValue,
                           key)}});
}

Result<nlohmann::ordered_json>
audioDeviceConfigsJson(const QList<SessionConfiguration::AudioDeviceConfig>& configs)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (qsizetype index = 0; index < configs.size(); ++index) {
        const SessionConfiguration::AudioDeviceConfig& config = configs[index];
        // JSON has no NaN or infinity, and nlohmann would write null in their place, losing the
        // number. The index goes into the key, so the second entry is reported as
        // "audioDeviceConfigs[1].volume".
        if (!std::isfinite(config.volume))
            return invalidValue(platform::format(QStringLiteral("audioDeviceConfigs[%ld].volume"), index));
        // Braced pairs that start with a string make nlohmann build an object, here one with two
        // members.
        array.push_back({{"deviceUID", config.deviceUID.toStdString()}, {"volume", config.volume}});
    }
    return array;
}

Result<SessionConfiguration::AudioDeviceConfig> decodeAudioDeviceConfig(const JsonDecoder& decoder)
{
    const Result<QString> deviceUID = decoder.decode<QString>(QStringLiteral("deviceUID"));
    if (!deviceUID)
        return deviceUID.error();
    const Result<float> volume = decoder.decode<float>(QStringLiteral("volume"));
    if (!volume)
        return volume.error();
    return SessionConfiguration::AudioDeviceConfig{*deviceUID, *volume};
}

Result<QList<SessionConfiguration::AudioDeviceConfig>> decodeAudioDeviceConfigs(const JsonDecoder& decoder)
{
    const Result<QList<JsonDecoder>> elements =
        decoder.decode<QList<JsonDecoder>>(QStringLiteral("audioDeviceConfigs"));
    if (!elements)
        return elements.error();
    QList<SessionConfiguration::AudioDeviceConfig> configs;
    // One bad element fails the whole list, so a caller never gets a configuration with some
    // microphones silently left out.
    for (const JsonDecoder& element : *elements) {
        const Result<SessionConfiguration::AudioDeviceConfig> config = decodeAudioDeviceConfig(element);
        if (!config)
            return config.error();
        configs.append(*config);
    }
    return configs;
}

// Reads the plain number first and lets fromRawValue judge it, so an unknown number ends in an
// error that names the key and not in an enum value without a meaning.
template <typename Choice>
Result<Choice> decodeChoice(const JsonDecoder& decoder, const QString& key,
                            std::optional<Choice> (*fromRawValue)(qint64))
{
    const Result<qint64> rawValue = decoder.decode<qint64>(key);
    if (!rawValue)
        return rawValue.error();
    const std::optional<Choice> choice = fromRawValue(*rawValue);
    if (!choice)
        return notARawValue(key, *rawValue);
    return *choice;
}

} // namespace

std::optional<SessionConfiguration::OutputChoice> SessionConfiguration::outputChoice(qint64 rawValue)
{
    // Only 0 and 1 pass; -1 and 2 give none. The check comes before the cast, which would accept
    // other numbers. A new choice needs a higher bound here, or saved configurations that use it
    // will not load.
    if (rawValue < 0 || rawValue > 1)
        return std::nullopt;
    return static_cast<OutputChoice>(rawValue);
}

std::optional<SessionConfiguration::VideoResolution> SessionConfiguration::videoResolution(qint64 rawValue)
{
    // The same rule with the range 0 to 3, so 4 gives none.
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return static_cast<VideoResolution>(rawValue);
}

Result<QByteArray> SessionConfiguration::encoded() const
{
    if (!std::isfinite(systemAudioInputGain))
        return invalidValue(QStringLiteral("systemAudioInputGain"));
    const Result<nlohmann::ordered_json> configs = audioDeviceConfigsJson(audioDeviceConfigs);
    if (!configs)
        return configs.error();

    // ordered_json writes the keys in the order they are added, where nlohmann's default type
    // would sort them by name.
    nlohmann::ordered_json json;
    json["output"] = static_cast<int>(output);
    json["resolution"] = static_cast<int>(resolution);
    // Without a camera the key is left out and not written as null; decoded() reads it with
    // decodeIfPresent, so the absence survives the round trip.
    if (cameraDeviceUID)
        json["cameraDeviceUID"] = cameraDeviceUID->toStdString();
    json["systemAudio"] = systemAudio;
    json["systemAudioInputGain"] = systemAudioInputGain;
    // Written even as an empty array, because decoded() does not treat this key as optional.
    json["audioDeviceConfigs"] = *configs;
    return QByteArray::fromStdString(json.dump());
}

Result<SessionConfiguration> SessionConfiguration::decoded(const QByteArray& json)
{
    // Text that cannot be parsed ends here, before any key is looked at.
    const Result<JsonDecoder> decoder = JsonDecoder::parse(json);
    if (!decoder)
        return decoder.error();
    const Result<OutputChoice> output = decodeChoice(*decoder, QStringLiteral("output"), &outputChoice);
    if (!output)
        return output.error();
    const Result<VideoResolution> resolution =
        decodeChoice(*decoder, QStringLiteral("resolution"), &videoResolution);
    if (!resolution)
        return resolution.error();
    const Result<std::optional<QString>> camera =
        decoder->decodeIfPresent<QString>(QStringLiteral("cameraDeviceUID"));
    if (!camera)
        return camera.error();
    const Result<bool> systemAudio = decoder->decode<bool>(QStringLiteral("systemAudio"));
    if (!systemAudio)
        return systemAudio.error();
    const Result<float> gain = decoder->decode<float>(QStringLiteral("systemAudioInputGain"));
    if (!gain)
        return gain.error();
    const Result<QList<AudioDeviceConfig>> configs = decodeAudioDeviceConfigs(*decoder);
    if (!configs)
        return configs.error();
    // The values are matched by position, so their order must follow that of the type.
    return SessionConfiguration{*output, *resolution, *camera, *systemAudio, *gain, *configs};
}

void saveSessionConfiguration(platform::UserDefaults& defaults, const QString& key,
                              const SessionConfiguration& configuration)
{
    // Encoding comes first, so that nothing is stored unless the whole configuration could be
    // written.
    const Result<QByteArray> json = configuration.encoded();
    if (!json) {
        qCWarning(lcRecording, "The configuration was not saved under \"%s\": %s", qPrintable(key),
                  qPrintable(json.error().localizedDescription()));
        return;
    }
    defaults.setValue(key, *json);
}

std::optional<SessionConfiguration> loadSessionConfiguration(const platform::UserDefaults& defaults,
                                                             const QString& key)
{
    const std::optional<QByteArray> json = defaults.data(key);
    if (!json) {
        // data() gives nothing both for an absent key and for a value of another type. Only the
        // second is worth a warning; an absent key is the normal case before the first save.
        if (defaults.object(key).isValid())
            qCWarning(lcRecording, "The value under \"%s\" is no data value; it is not loaded.",
                      qPrintable(key));
        return std::nullopt;
    }
    const Result<SessionConfiguration> configuration = SessionConfiguration::decoded(*json);
    if (!configuration) {
        // The error text is cut to 300 characters, which keeps a long message from flooding the
        // log.
        qCWarning(lcRecording, "The configuration under \"%s\" is not loaded: %s", qPrintable(key),
                  qPrintable(configuration.error().localizedDescription().left(300)));
        return std::nullopt;
    }
    return *configuration;
}
