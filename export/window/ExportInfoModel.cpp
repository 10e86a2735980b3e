/*
 * Holds the values behind the metadata pane and turns them into an ExportMetadata on request. Each
 * item's include flag decides whether its value is copied out, and the player's time is passed in
 * at each call instead of being stored.
 */
#include "export/window/ExportInfoModel.h"

#include "foundation/TimestampFormatter.h"
#include "platform/core/Localization.h"

#include <QRegularExpression>

namespace {

const QString zeroTimestamp = QStringLiteral("00:00:00");

// Only the space character: a tab or a line end inside a title is the user's.
QString trimmedOfSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// The date's initializer calls m_now, so the clock must stay declared before the date in the
// class.
ExportInfoModel::ExportInfoModel(Clock now)
    : m_now(std::move(now))
    , m_creationDate(m_now())
{}

void ExportInfoModel::reset()
{
    m_included.fill(false);
    for (QString& text : m_texts)
        text.clear();
    m_creationDate = m_now();
}

bool ExportInfoModel::finishTitleEditing()
{
    if (!trimmedOfSpaces(m_title).isEmpty())
        return false;
    // Only an absent name gives "Untitled"; a recording name that is itself empty is used as it
    // is. A title of three spaces gets here, one holding a tab does not.
    m_title = m_exportInputName.value_or(platform::localized("Untitled"));
    return true;
}

QString ExportInfoModel::text(Item item) const
{
    return m_texts[index(item)];
}

void ExportInfoModel::textDidChange(Item item, const QString& text)
{
    // The poster and the date have slots in the text array too, but typing can never fill them.
    if (item != Item::description && item != Item::tags && item != Item::author)
        return;
    m_texts[index(item)] = text;
    m_included[index(item)] = true;
}

void ExportInfoModel::setIncluded(Item item, bool included)
{
    m_included[index(item)] = included;
    if (included)
        return;
    if (item == Item::creationDate)
        m_creationDate = m_now();
    else
        m_texts[index(item)].clear();
}

ExportInfoModel::PosterLabel
ExportInfoModel::posterLabel(const std::optional<platform::MediaTime>& playerTime) const
{
    // An item that is off hides the label; one that is on without a player resets the text but
    // leaves visibility alone.
    if (!isIncluded(Item::poster))
        return {zeroTimestamp, false};
    if (!playerTime)
        return {zeroTimestamp, std::nullopt};
    return {TimestampFormatter::shared().formatTime(playerTime->seconds(), true, false), true};
}

ExportMetadata ExportInfoModel::metadata(const std::optional<platform::MediaTime>& playerTime) const
{
    ExportMetadata metadata;
    metadata.name = m_title;
    if (isIncluded(Item::description))
        metadata.description = text(Item::description);
    if (isIncluded(Item::tags))
        metadata.tags = tags(text(Item::tags));
    if (isIncluded(Item::author))
        metadata.author = text(Item::author);
    if (isIncluded(Item::creationDate))
        metadata.creationDate = m_creationDate;
    // Can still be none when the poster is on but there is no player.
    if (isIncluded(Item::poster))
        metadata.posterImageTime = playerTime;
    return metadata;
}

QStringList ExportInfoModel::tags(const QString& text)
{
    // Each separator cuts on its own, so "a, b" gives "a", "" and "b", and an empty text gives one
    // empty piece.
    static const QRegularExpression separator(QStringLiteral("[, ]"));
    return text.split(separator);
}
