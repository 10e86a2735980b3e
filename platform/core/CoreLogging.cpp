/*
 * Defines the logging category that core code reports dropped work through.
 */
#include "platform/core/CoreLogging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcCore, "qmo.platform.core")

} // namespace platform
