#pragma once

#include "platform/core/Error.h"

#include <QList>
#include <QString>
#include <optional>

// The application's one way to read and change audio hardware properties. Stateless; callable from any
// thread but the sound server's own.

using AudioObjectID = quint32;
using OSStatus = qint32;

inline const QString CoreAudioErrorDomain = QStringLiteral("CoreAudioErrorDomain");

inline constexpr quint32 AudioHardwarePropertyDefaultOutputDevice = 0x644f7574; // 'dOut'
inline constexpr OSStatus AudioHardwareNoError = 0;

struct SystemAudioDevice {
    AudioObjectID deviceID = 0;
};

// On failure, and when error is given, stores a CoreAudioErrorDomain error with the status as its code.
bool setSystemDefaultOutputDevice(AudioObjectID device, platform::Error* error = nullptr);
// A 32-bit property of the system; only the default output device is known. 0 when the read fails.
quint32 getSystemAudioDeviceProperty(quint32 selector);
// 0 when no device has the unique id.
AudioObjectID audioDeviceForUID(const QString& uniqueID);
// "" when the name cannot be read.
QString audioDeviceName(AudioObjectID device);
std::optional<QString> audioDeviceUID(AudioObjectID device);
bool audioDeviceCanBeDefaultOutput(AudioObjectID device);
OSStatus setAudioDeviceMasterVolume(AudioObjectID device, bool input, float volume);
// Writes the volume on the device's preferred stereo pair; nothing when it has none.
OSStatus setAudioDeviceStereoVolume(AudioObjectID device, bool input, float volume);
OSStatus setAudioDeviceMute(AudioObjectID device, quint32 mute, bool input);
// The devices that can be the default output, in the hardware's order.
QList<AudioObjectID> systemAudioOutputDeviceIDs();
