#pragma once

#include "platform/core/Error.h"
#include "update/ZQUpdateExport.h"

#include <QVariantMap>
#include <memory>
#include <optional>

class ZQUpdater;
class ZQUpdateFeed;

// What the updater asks of and tells its delegate. Both operations are optional: the defaults give no
// parameters and take no notice of results.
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
};
