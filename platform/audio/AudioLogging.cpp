#include "platform/audio/AudioLogging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcPlatformAudio, "qmo.platform.audio")

} // namespace platform
