/*
 * Holds the one definition of the logging category its header declares.
 */
#include "platform/net/NetLogging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcNet, "qmo.platform.net")

} // namespace platform
