#pragma once

#include <QLoggingCategory>

// "qmo.loopback.install": what the loopback installer and uninstaller could not do.
Q_DECLARE_LOGGING_CATEGORY(lcLoopbackInstall)
