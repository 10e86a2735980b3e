#pragma once

#include <QLoggingCategory>

namespace platform {

// "qmo.platform.audio": what the sound-server client could not do, with the server's reason.
Q_DECLARE_LOGGING_CATEGORY(lcAudio)

} // namespace platform
