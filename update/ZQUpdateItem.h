#pragma once

#include "update/ZQUpdateExport.h"

#include <QDateTime>
#include <QString>
#include <optional>

// What the relevance rules read of a feed item (an update or a post).
class ZQUPDATE_EXPORT ZQUpdateItem {
public:
    virtual ~ZQUpdateItem() = default;

    virtual std::optional<QDateTime> date() const = 0;
    virtual QString dateString() const = 0;
    virtual std::optional<QString> minimumAppBuild() const = 0;
    virtual std::optional<QString> maximumAppBuild() const = 0;
    virtual std::optional<QString> minimumSystemVersion() const = 0;
    virtual std::optional<QString> maximumSystemVersion() const = 0;
    // The version (build) an update brings; none for an item that is not an update.
    virtual std::optional<QString> updateVersion() const { return std::nullopt; }
};
