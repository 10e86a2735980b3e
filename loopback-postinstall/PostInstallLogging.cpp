/*
 * Defines the logging category that the post-install sources write to.
 */
#include "loopback-postinstall/PostInstallLogging.h"

Q_LOGGING_CATEGORY(lcPostInstall, "qmo.loopback.postinstall")
