#pragma once

#include "update/ZQUpdateExport.h"
#include "update/ZQUpdateItem.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <span>
#include <vector>

// Compares two version strings: -1 when the first is older, 0 when the same, 1 when newer.
using ZQUpdateVersionComparator = std::function<int(const QString&, const QString&)>;

// Whether a stored skip entry hides an update; Expired means the entry is stale and is to be removed.
enum class ZQUpdateIgnoreState { NotIgnored, Ignored, Expired };

// The updater's version rules. The operations that the updater runs through its own comparator take it
// as an argument and use compareVersion when none is given. All are pure.
//
// Threads: any; comparators and ignore tests run at once, on the calling thread.
class ZQUPDATE_EXPORT ZQUpdaterVersionComparison {
public:
    static constexpr qint64 IgnoreDuration = 2592000; // 30 days, in seconds

    static int compareVersion(const QString& a, const QString& b);
    static bool isVersionNewerThanVersion(const QString& a, const QString& b,
                                          const ZQUpdateVersionComparator& comparator = {});

    static bool isItemRelevant(const ZQUpdateItem& item, const QString& appBuild, const QString& osVersion,
                               const ZQUpdateVersionComparator& comparator = {});
    static std::vector<const ZQUpdateItem*> relevantItems(std::span<const ZQUpdateItem* const> items,
                                                          const QString& appBuild, const QString& osVersion,
                                                          const ZQUpdateVersionComparator& comparator = {});

    // The entry that records an update version as skipped at a time.
    static QVariantMap ignoreEntry(const QString& version, const QDateTime& now);
    // Reads a stored skip entry against an update's version at a time.
    static ZQUpdateIgnoreState ignoreState(const QString& updateVersion, const QVariant& storedEntry,
                                           const QDateTime& now,
                                           const ZQUpdateVersionComparator& comparator = {});

    using IgnoreTest = std::function<bool(const ZQUpdateItem&)>;
    // The newest of a track's updates (the first among equals), or none when it is ignored.
    static const ZQUpdateItem* recommendedUpdate(std::span<const ZQUpdateItem* const> updates,
                                                 const IgnoreTest& isIgnored,
                                                 const ZQUpdateVersionComparator& comparator = {});
    // As recommendedUpdate, among the updates published before a date only.
    static const ZQUpdateItem* recommendedUpdateBefore(std::span<const ZQUpdateItem* const> updates,
                                                       const std::optional<QDateTime>& date,
                                                       const IgnoreTest& isIgnored,
                                                       const ZQUpdateVersionComparator& comparator = {});
};
