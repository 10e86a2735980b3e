/*
 * Picks what a release track should offer: an update chosen by version comparison, and recent
 * posts that the user defaults do not yet list as handled. Updates go to the comparison as
 * borrowed pointers, and the chosen one is mapped back to its shared owner. Posts pass first
 * through a time window, then through the handled list stored under the track's name. Marking
 * posts writes them into that list, which the next recommendation reads.
 */
#include "update/feed/ZQUpdateTrack.h"

#include "platform/core/UserDefaults.h"
#include "update/ZQUpdatePreferenceKeys.h"
#include "update/ZQUpdater.h"
#include "update/ZQUpdaterVersionComparison.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// 30 days of 86400 seconds each.
constexpr qint64 RecentSeconds = 2592000;
const QString HandledPostsKey = QStringLiteral("handledPosts");

// The pointers are borrowed: the list of shared updates must outlive the returned vector.
std::vector<const ZQUpdateItem*> itemsOf(const QList<std::shared_ptr<ZQUpdate>>& updates)
{
    std::vector<const ZQUpdateItem*> items;
    for (const std::shared_ptr<ZQUpdate>& update : updates)
        items.push_back(update.get());
    return items;
}

// Finds the owner by address, not by version, so among equal updates the very one that was chosen
// comes back. A null choice gives null.
std::shared_ptr<ZQUpdate> sharedOf(const QList<std::shared_ptr<ZQUpdate>>& updates, const ZQUpdateItem* item)
{
    for (const std::shared_ptr<ZQUpdate>& update : updates) {
        if (update.get() == item)
            return update;
    }
    return nullptr;
}

// The downcast holds because the items given to the comparison come from itemsOf, which puts in
// nothing but ZQUpdate objects.
bool isIgnored(const ZQUpdateItem& item)
{
    return ZQUpdater::isUpdateIgnored(static_cast<const ZQUpdate&>(item));
}

QDateTime now()
{
    return ZQUpdater::sharedUpdater().clock()->now();
}

} // namespace

ZQUpdateTrack::ZQUpdateTrack(const QString& name, QList<std::shared_ptr<ZQUpdate>> updates,
                             QList<std::shared_ptr<const ZQUpdatePost>> posts)
    : m_name(name)
    , m_updates(std::move(updates))
    , m_posts(std::move(posts))
{}

std::shared_ptr<ZQUpdate> ZQUpdateTrack::recommendedUpdate() const
{
    const std::vector<const ZQUpdateItem*> items = itemsOf(m_updates);
    return sharedOf(m_updates, ZQUpdaterVersionComparison::recommendedUpdate(
                                   items, isIgnored, ZQUpdater::sharedUpdater().versionComparator()));
}

std::shared_ptr<ZQUpdate> ZQUpdateTrack::recommendedUpdateBefore(const std::optional<QDateTime>& date) const
{
    const std::vector<const ZQUpdateItem*> items = itemsOf(m_updates);
    return sharedOf(m_updates, ZQUpdaterVersionComparison::recommendedUpdateBefore(
                                   items, date, isIgnored, ZQUpdater::sharedUpdater().versionComparator()));
}

QList<std::shared_ptr<const ZQUpdatePost>> ZQUpdateTrack::recentPosts() const
{
    const QDateTime since = now().addSecs(-RecentSeconds);
    QList<std::shared_ptr<const ZQUpdatePost>> recent;
    for (const std::shared_ptr<const ZQUpdatePost>& post : m_posts) {
        const std::optional<QDateTime> date = post->date();
        // The window's edge is included: a post exactly 30 days old still counts as recent.
        if (!date || *date >= since)
            recent.append(post);
    }
    return recent;
}

QVariantMap ZQUpdateTrack::postsCheckInfo() const
{
    return platform::UserDefaults::standard()
        ->object(ZQUpdatePrefPostsCheckInfoKey)
        .toMap()
        .value(m_name)
        .toMap();
}

QList<std::shared_ptr<const ZQUpdatePost>> ZQUpdateTrack::recommendedPosts() const
{
    const QVariantList handled = postsCheckInfo().value(HandledPostsKey).toList();
    QList<std::shared_ptr<const ZQUpdatePost>> recommended;
    for (const std::shared_ptr<const ZQUpdatePost>& post : recentPosts()) {
        // The whole map is compared, so a post whose title or date text has changed no longer
        // matches its handled entry.
        if (!handled.contains(QVariant(post->identifier())))
            recommended.append(post);
    }
    return recommended;
}

void ZQUpdateTrack::updatePostsCheckInfoToHandlePosts(
    const QList<std::shared_ptr<const ZQUpdatePost>>& posts) const
{
    const std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
    // The whole stored map is copied, changed and written back, so the entries of other tracks and
    // the other keys of this one stay.
    QVariantMap all = defaults->object(ZQUpdatePrefPostsCheckInfoKey).toMap();
    QVariantMap entry = all.value(m_name).toMap();
    const QDateTime since = now().addSecs(-RecentSeconds);
    QVariantList handled;
    for (const QVariant& old : entry.value(HandledPostsKey).toList()) {
        const std::optional<QDateTime> date =
            postsCheckDate(old.toMap().value(QStringLiteral("date")).toString());
        if (date && *date > since)
            handled.append(old);
    }
    for (const std::shared_ptr<const ZQUpdatePost>& post : posts) {
        // Checking the growing list stores a post once even when it is passed twice.
        if (!handled.contains(QVariant(post->identifier())))
            handled.append(post->identifier());
    }
    entry.insert(HandledPostsKey, handled);
    all.insert(m_name, entry);
    defaults->setValue(ZQUpdatePrefPostsCheckInfoKey, all);
}

std::optional<QDateTime> ZQUpdateTrack::postsCheckDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})([+-])(\\d{2})(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(match.captured(1), Qt::ISODate);
    // Seconds east of UTC: "+0130" gives 3600 + 1800 = 5400, and "-0800" gives -28800.
    const int offset = (match.captured(3).toInt() * 3600 + match.captured(4).toInt() * 60) *
                       (match.captured(2) == u"-" ? -1 : 1);
    if (!date.isValid())
        return std::nullopt;
    // Sets the zone without shifting the clock time, since the text already gives the time local
    // to its offset.
    date.setTimeZone(QTimeZone(offset));
    return date;
}
