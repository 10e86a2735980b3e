/*
 * Defines the log category shared by the code that includes its header.
 */
#include "resources/loopback/LoopbackInstallLogging.h"

Q_LOGGING_CATEGORY(lcLoopbackInstall, "qmo.loopback.install")
