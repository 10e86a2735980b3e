#pragma once

#include <QLoggingCategory>

namespace platform {

// "qmo.platform.media": what the capture and recording layer could not do, with the reason.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)

} // namespace platform
