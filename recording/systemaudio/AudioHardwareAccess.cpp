/*
 * Routes reads and writes to the shared AudioHardware object and turns its results into plain
 * values. A failed read becomes a fallback such as 0, nullopt, false or an empty list, and the
 * reason for the failure is not passed on. Writes run their result through statusOf, so callers
 * get a status code, or for the default output a bool with an optional error built from that code.
 */
#include "recording/systemaudio/AudioHardwareAccess.h"

#include "platform/audio/AudioHardware.h"
#include "platform/core/Format.h"

using platform::AudioHardware;
using platform::AudioScope;

namespace {

OSStatus statusOf(const platform::Status& result)
{
    // Only codes of the audio hardware domain are status values. A code from another domain could
    // be mistaken for one, so it is replaced by the unspecified error.
    if (result.ok())
        return AudioHardwareNoError;
    if (result.error().domain() == platform::AudioHardwareErrorDomain)
        return OSStatus(result.error().code());
    return platform::AudioHardwareUnspecifiedError;
}

AudioScope scopeFor(bool input)
{
    return input ? AudioScope::Input : AudioScope::Output;
}

platform::Error defaultOutputError(OSStatus status)
{
    return platform::Error(
        CoreAudioErrorDomain, status,
        {{platform::LocalizedDescriptionKey,
          QStringLiteral("The default audio output device on the system could not be changed.")},
         {platform::LocalizedRecoverySuggestionErrorKey,
          platform::format("An error occurred. Error code: %ld", long(status))}});
}

} // namespace

bool setSystemDefaultOutputDevice(AudioObjectID device, platform::Error* error)
{
    const OSStatus status = statusOf(AudioHardware::shared().setDefaultOutputDevice(device));
    // On success the caller's error object is left untouched, so the return value has to be
    // checked first.
    if (status != AudioHardwareNoError && error)
        *error = defaultOutputError(status);
    return status == AudioHardwareNoError;
}

quint32 getSystemAudioDeviceProperty(quint32 selector)
{
    if (selector != AudioHardwarePropertyDefaultOutputDevice)
        return 0;
    const auto device = AudioHardware::shared().defaultOutputDevice();
    return device ? device.value() : 0;
}

AudioObjectID audioDeviceForUID(const QString& uniqueID)
{
    const auto device = AudioHardware::shared().deviceForUID(uniqueID);
    return device ? device.value() : 0;
}

QString audioDeviceName(AudioObjectID device)
{
    const auto name = AudioHardware::shared().deviceName(device);
    return name ? name.value() : QString(QLatin1String(""));
}

std::optional<QString> audioDeviceUID(AudioObjectID device)
{
    const auto uniqueID = AudioHardware::shared().deviceUID(device);
    return uniqueID ? std::optional(uniqueID.value()) : std::nullopt;
}

bool audioDeviceCanBeDefaultOutput(AudioObjectID device)
{
    const auto output = AudioHardware::shared().isOutputDevice(device);
    // A failed query counts as no, so a device that cannot be examined is not listed as an output.
    return output && output.value();
}

OSStatus setAudioDeviceMasterVolume(AudioObjectID device, bool input, float volume)
{
    return statusOf(AudioHardware::shared().setVolume(device, scopeFor(input), volume));
}

OSStatus setAudioDeviceStereoVolume(AudioObjectID device, bool input, float volume)
{
    AudioHardware& hardware = AudioHardware::shared();
    const auto channels = hardware.preferredStereoChannels(device, scopeFor(input));
    if (!channels)
        return statusOf(channels.error());
    // With the pair 1 and 2, channel 1 is written, then channel 2, and the returned status is that
    // of channel 2 alone.
    const platform::Status first =
        hardware.setChannelVolume(device, scopeFor(input), channels->first, volume);
    Q_UNUSED(first); // the second channel is written whatever the first answered
    return statusOf(hardware.setChannelVolume(device, scopeFor(input), channels->second, volume));
}

OSStatus setAudioDeviceMute(AudioObjectID device, quint32 mute, bool input)
{
    // Any nonzero number mutes: 2 has the same effect as 1.
    return statusOf(AudioHardware::shared().setMuted(device, scopeFor(input), mute != 0));
}

QList<AudioObjectID> systemAudioOutputDeviceIDs()
{
    const auto devices = AudioHardware::shared().devices();
    if (!devices)
        return {};
    QList<AudioObjectID> outputs;
    for (const AudioObjectID device : devices.value()) {
        if (audioDeviceCanBeDefaultOutput(device))
            outputs << device;
    }
    return outputs;
}
