/*
 * Supplies the bodies a delegate inherits when it overrides only some operations; they keep no
 * state and leave the updater untouched.
 */
#include "update/ZQUpdaterDelegate.h"

std::optional<QVariantMap> ZQUpdaterDelegate::feedParametersForUpdater(ZQUpdater&)
{
    return std::nullopt;
}

void ZQUpdaterDelegate::updaterDidCheckForUpdate(ZQUpdater&, const std::shared_ptr<ZQUpdateFeed>&,
                                                 const std::optional<platform::Error>&)
{}

bool ZQUpdaterDelegate::updaterMayTerminateApplicationForInstall(ZQUpdater& /*updater*/)
{
    return true;
}
