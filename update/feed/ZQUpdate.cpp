#include "update/feed/ZQUpdate.h"

#include "platform/core/UserDefaults.h"
#include "update/ZQUpdatePreferenceKeys.h"
#include "update/ZQUpdater.h"
#include "update/ZQUpdaterVersionComparison.h"

#include <QTimeZone>

std::optional<QDateTime> ZQUpdate::feedDate(const QString& text)
{
    QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeZone(QTimeZone("America/Los_Angeles"));
    return date;
}

std::optional<QDateTime> ZQUpdate::date() const
{
    return feedDate(m_dateString);
}

void ZQUpdate::ignore() const
{
    platform::UserDefaults::standard()->setValue(
        ZQUpdatePrefIgnoreVersionKey,
        ZQUpdaterVersionComparison::ignoreEntry(m_version, ZQUpdater::sharedUpdater().clock()->now()));
}
