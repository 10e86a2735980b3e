#pragma once

#include <QLoggingCategory>

namespace platform {

// "qmo.platform.core": what the core platform could not do and dropped, with the reason.
Q_DECLARE_LOGGING_CATEGORY(lcCore)

} // namespace platform
