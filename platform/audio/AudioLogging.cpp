/*
 * Defines the logging category that the sound-server client writes to.
 */
#include "platform/audio/AudioLogging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcAudio, "qmo.platform.audio")

} // namespace platform
