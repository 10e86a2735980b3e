#pragma once

#include <QLoggingCategory>

namespace platform {

// "qmo.platform.security": signatures refused and keys that could not be made, read or written.
Q_DECLARE_LOGGING_CATEGORY(lcSecurity)

} // namespace platform
