/*
 * Defines the lcMedia category once for all users of the header.
 */
#include "platform/media/MediaLogging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcMedia, "qmo.platform.media")

} // namespace platform
