/*
 * Stands in for a parsed feed item, so that a test can set the plain fields directly and have the
 * ZQUpdateItem overrides return them unchanged.
 */
#pragma once

#include "update/ZQUpdateItem.h"

// A feed item with every field settable; an update when it has a version.
struct TestUpdateItem : ZQUpdateItem {
    std::optional<QDateTime> published;
    std::optional<QString> minimumBuild, maximumBuild, minimumSystem, maximumSystem, version;

    std::optional<QDateTime> date() const override { return published; }
    // An unset date gives an empty string, as this override has no optional to return.
    QString dateString() const override { return published ? published->toString(Qt::ISODate) : QString(); }
    std::optional<QString> minimumAppBuild() const override { return minimumBuild; }
    std::optional<QString> maximumAppBuild() const override { return maximumBuild; }
    std::optional<QString> minimumSystemVersion() const override { return minimumSystem; }
    std::optional<QString> maximumSystemVersion() const override { return maximumSystem; }
    std::optional<QString> updateVersion() const override { return version; }
};
