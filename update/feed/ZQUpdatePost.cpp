/*
 * Reads a post's date in the feed's form and builds the map that identifies it.
 */
#include "update/feed/ZQUpdatePost.h"

#include "update/feed/ZQUpdate.h"

std::optional<QDateTime> ZQUpdatePost::date() const
{
    return ZQUpdate::feedDate(m_dateString);
}

QVariantMap ZQUpdatePost::identifier() const
{
    return {{QStringLiteral("date"), m_dateString}, {QStringLiteral("title"), m_title}};
}
