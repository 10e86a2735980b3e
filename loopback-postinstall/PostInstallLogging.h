#pragma once

#include <QLoggingCategory>

// "qmo.loopback.postinstall": commands that failed and the device that did not appear.
Q_DECLARE_LOGGING_CATEGORY(lcPostInstall)
