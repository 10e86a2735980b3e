#pragma once

#include <QLoggingCategory>

namespace platform {

// The logging category of platform/audio.
Q_DECLARE_LOGGING_CATEGORY(lcPlatformAudio)

} // namespace platform
