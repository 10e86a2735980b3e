/*
 * Logs launch steps at debug level, reading the clock only when that level is enabled.
 */
#include "app/LaunchSteps.h"

#include "platform/core/HostClock.h"

Q_LOGGING_CATEGORY(lcLaunch, "qmo.app.launch", QtWarningMsg)

void LaunchSteps::reached(const char* step)
{
    if (lcLaunch().isDebugEnabled())
        qCDebug(lcLaunch, "launch step %s at %lld", step,
                static_cast<long long>(platform::HostClock::system().now().nanoseconds()));
}
