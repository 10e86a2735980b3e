/*
 * Builds the audio layer's errors: notRunning(), refused() and noSuchDevice() each fix a code and
 * a text and go through make(), which adds the domain and passes the text through localized().
 */
#include "platform/audio/AudioHardwareErrors.h"

#include "platform/core/Localization.h"

namespace platform {

Error AudioHardwareErrors::make(AudioHardwareError code, const char* description)
{
    return Error(AudioHardwareErrorDomain, code, {{LocalizedDescriptionKey, localized(description)}});
}

Error AudioHardwareErrors::notRunning()
{
    return make(AudioHardwareNotRunningError, "The sound server is not running.");
}

Error AudioHardwareErrors::refused()
{
    return make(AudioHardwareUnspecifiedError, "The sound server refused the request.");
}

Error AudioHardwareErrors::noSuchDevice()
{
    return make(AudioHardwareBadDeviceError, "There is no such audio device.");
}

} // namespace platform
