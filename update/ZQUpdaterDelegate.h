#pragma once

#include "platform/core/Error.h"
#include "update/ZQUpdateExport.h"

#include <QVariantMap>
#include <memory>
#include <optional>

class ZQUpdater;
class ZQUpdateFeed;

// What the updater asks of and tells its delegate. Every operation is optional: the defaults give no
// parameters, take no notice of results and let the application quit for an install.
//
// Threads: both are called on the main thread.
class ZQUPDATE_EXPORT ZQUpdaterDelegate {
public:
    virtual ~ZQUpdaterDelegate() = default;

    // Extra request parameters (string keys), asked once per check.
    virtual std::optional<QVariantMap> feedParametersForUpdater(ZQUpdater& updater);
    // The end of a check that was started without a completion handler.
    virtual void updaterDidCheckForUpdate(ZQUpdater& updater, const std::shared_ptr<ZQUpdateFeed>& feed,
                                          const std::optional<platform::Error>& error);
    // Asked right before the installer starts, which ends the application: false (a recording under way,
    // say) keeps it running and the install fails.
    virtual bool updaterMayTerminateApplicationForInstall(ZQUpdater& updater);
};
