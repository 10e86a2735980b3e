/*
 * Decides which feed items suit the running application and system, which of them to recommend,
 * and whether a version the user skipped is still ignored. The decisions rest on a three-way
 * comparison in which 1 means that the first version is newer. The newer-than tests go through the
 * comparator passed in, or the built-in rules when it is empty. Nothing is kept between calls, and
 * the returned pointers are the caller's own, valid only as long as its items.
 */
#include "update/ZQUpdaterVersionComparison.h"

#include "platform/core/VersionComparison.h"

namespace {

int compareThrough(const ZQUpdateVersionComparator& comparator, const QString& a, const QString& b)
{
    return comparator ? comparator(a, b) : ZQUpdaterVersionComparison::compareVersion(a, b);
}

// The bounds always use the built-in rules; only the newer-than test goes through the updater's comparator.
bool isBoundViolated(const std::optional<QString>& bound, const QString& value, int violatingResult)
{
    // The bound is the first operand, so 1 means it lies above the value and -1 below it: a
    // minimum of 12 against a value of 10 gives 1 and rules the item out. An absent bound is never
    // violated.
    return bound && ZQUpdaterVersionComparison::compareVersion(*bound, value) == violatingResult;
}

// Only a strictly newer update displaces the candidate, so of equal versions the first in the list
// stays.
bool isLaterCandidate(const ZQUpdateItem& update, const ZQUpdateItem* candidate,
                      const ZQUpdateVersionComparator& comparator)
{
    return !candidate || ZQUpdaterVersionComparison::isVersionNewerThanVersion(
                             update.updateVersion().value_or(QString()),
                             candidate->updateVersion().value_or(QString()), comparator);
}

const ZQUpdateItem* unlessIgnored(const ZQUpdateItem* candidate,
                                  const ZQUpdaterVersionComparison::IgnoreTest& isIgnored)
{
    // An ignored candidate yields no recommendation at all, not the next newest: with 3.0 skipped,
    // 2.9 is not offered instead.
    if (!candidate || (isIgnored && isIgnored(*candidate)))
        return nullptr;
    return candidate;
}

} // namespace

int ZQUpdaterVersionComparison::compareVersion(const QString& a, const QString& b)
{
    return platform::VersionComparison::compare(a, b);
}

bool ZQUpdaterVersionComparison::isVersionNewerThanVersion(const QString& a, const QString& b,
                                                           const ZQUpdateVersionComparator& comparator)
{
    return compareThrough(comparator, a, b) == 1;
}

bool ZQUpdaterVersionComparison::isItemRelevant(const ZQUpdateItem& item, const QString& appBuild,
                                                const QString& osVersion,
                                                const ZQUpdateVersionComparator& comparator)
{
    if (isBoundViolated(item.minimumAppBuild(), appBuild, 1) ||
        isBoundViolated(item.maximumAppBuild(), appBuild, -1) ||
        isBoundViolated(item.minimumSystemVersion(), osVersion, 1) ||
        isBoundViolated(item.maximumSystemVersion(), osVersion, -1))
        return false;
    const std::optional<QString> version = item.updateVersion();
    // An item without a version passes once its bounds hold, as there is nothing to compare.
    return !version || isVersionNewerThanVersion(*version, appBuild, comparator);
}

std::vector<const ZQUpdateItem*>
ZQUpdaterVersionComparison::relevantItems(std::span<const ZQUpdateItem* const> items, const QString& appBuild,
                                          const QString& osVersion,
                                          const ZQUpdateVersionComparator& comparator)
{
    std::vector<const ZQUpdateItem*> relevant;
    for (const ZQUpdateItem* item : items) {
        if (item && isItemRelevant(*item, appBuild, osVersion, comparator))
            relevant.push_back(item);
    }
    return relevant;
}

QVariantMap ZQUpdaterVersionComparison::ignoreEntry(const QString& version, const QDateTime& now)
{
    return {{QStringLiteral("version"), version}, {QStringLiteral("date"), now}};
}

ZQUpdateIgnoreState ZQUpdaterVersionComparison::ignoreState(const QString& updateVersion,
                                                            const QVariant& storedEntry, const QDateTime& now,
                                                            const ZQUpdateVersionComparator& comparator)
{
    // A missing entry is an invalid QVariant and ends here too.
    if (storedEntry.typeId() != QMetaType::QVariantMap)
        return ZQUpdateIgnoreState::NotIgnored;
    const QVariantMap entry = storedEntry.toMap();
    const QVariant version = entry.value(QStringLiteral("version"));
    if (version.typeId() != QMetaType::QString)
        return ZQUpdateIgnoreState::NotIgnored;
    const QString skipped = version.toString();
    // A skip covers its own version and older ones: with 3.0 skipped, 2.9 is covered and 3.1 is
    // not. The plain text test comes first, so identical strings match whatever the comparator
    // says.
    if (skipped != updateVersion && !isVersionNewerThanVersion(skipped, updateVersion, comparator))
        return ZQUpdateIgnoreState::NotIgnored;
    // An entry without a readable date can never run out, so it is treated as run out.
    const QDateTime date = entry.value(QStringLiteral("date")).toDateTime();
    // The last moment of the period still counts as ignored.
    if (date.isValid() && now <= date.addSecs(IgnoreDuration))
        return ZQUpdateIgnoreState::Ignored;
    return ZQUpdateIgnoreState::Expired;
}

const ZQUpdateItem*
ZQUpdaterVersionComparison::recommendedUpdate(std::span<const ZQUpdateItem* const> updates,
                                              const IgnoreTest& isIgnored,
                                              const ZQUpdateVersionComparator& comparator)
{
    const ZQUpdateItem* candidate = nullptr;
    for (const ZQUpdateItem* update : updates) {
        if (update && isLaterCandidate(*update, candidate, comparator))
            candidate = update;
    }
    return unlessIgnored(candidate, isIgnored);
}

const ZQUpdateItem* ZQUpdaterVersionComparison::recommendedUpdateBefore(
    std::span<const ZQUpdateItem* const> updates, const std::optional<QDateTime>& date,
    const IgnoreTest& isIgnored, const ZQUpdateVersionComparator& comparator)
{
    if (!date)
        return nullptr;
    const ZQUpdateItem* candidate = nullptr;
    for (const ZQUpdateItem* update : updates) {
        // A null item gets no date, so the one test on published drops it, along with undated
        // items, before update is dereferenced. An update dated exactly at the limit is left out.
        const std::optional<QDateTime> published = update ? update->date() : std::nullopt;
        if (published && *published < *date && isLaterCandidate(*update, candidate, comparator))
            candidate = update;
    }
    return unlessIgnored(candidate, isIgnored);
}
