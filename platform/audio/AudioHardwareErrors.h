#pragma once

#include "platform/core/Error.h"

namespace platform {

inline const QString AudioHardwareErrorDomain = QStringLiteral("PlatformAudioHardwareErrorDomain");

// Error codes of AudioHardwareErrorDomain (four-character codes).
enum AudioHardwareError : qint32 {
    AudioHardwareNotRunningError = 0x73746f70,       // 'stop': no sound server connection
    AudioHardwareBadDeviceError = 0x21646576,        // '!dev': no such device
    AudioHardwareIllegalOperationError = 0x6e6f7065, // 'nope': the device cannot do that, or a bad value
    AudioHardwareUnspecifiedError = 0x77686174,      // 'what': the server refused
};

// The errors of the audio hardware layer, each with a description for the user.
class AudioHardwareErrors {
public:
    static Error make(AudioHardwareError code, const char* description);
    static Error notRunning();
    static Error refused();
    static Error noSuchDevice();
};

} // namespace platform
