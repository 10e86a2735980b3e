/*
 * Wraps the launch failure only when the caller passes a pointer; a successful start leaves the
 * caller's error untouched.
 */
#include "foundation/ProcessBridging.h"

bool launchThrowing(platform::Process& process, platform::Error* error)
{
    const platform::Status launched = process.launch();
    if (launched.ok())
        return true;
    if (error) {
        *error = platform::Error(platform::CocoaErrorDomain, 0,
                                 {{QStringLiteral("NSException"), QVariant::fromValue(launched.error())}});
    }
    return false;
}
