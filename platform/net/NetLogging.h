#pragma once

#include <QLoggingCategory>

namespace platform {

// "qmo.platform.net": requests the HTTP client refused or could not finish. Lines never carry a
// query or a body.
Q_DECLARE_LOGGING_CATEGORY(lcNet)

} // namespace platform
