/*
 * Holds the one definition behind the category that the header declares.
 */
#include "platform/security/SecurityLogging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcSecurity, "qmo.platform.security")

} // namespace platform
