/*
 * Writes dates and URLs as JSON text and reads them back, refusing text that the writing side
 * would not produce for a date. Both writers check the value first and return an invalid-value
 * error that names the coding path. Both readers take a string from the decoder, pass on its error
 * if there is none, then check the parsed value. dateText() serves both directions for dates, so
 * the written form and the accepted form stay the same.
 */
#include "export/model/SerialDateAndUrl.h"

#include "platform/core/Format.h"

#include <QRegularExpression>

using platform::JsonDecoder;
using platform::Result;

namespace {

// Converts to UTC first, because the quoted Z is a plain literal in the pattern: 10:30 at
// UTC+01:00 gives 09:30:00Z.
QString dateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

} // namespace

Result<nlohmann::ordered_json> serialDateJson(const QDateTime& date, const QString& codingPath)
{
    // The year is taken after conversion to UTC, as that is what gets written: 9999-12-31T23:30 at
    // UTC-01:00 falls in year 10000 and is refused.
    const int year = date.toUTC().date().year();
    if (!date.isValid() || year < 1 || year > 9999)
        return platform::invalidValueError(
            codingPath, platform::format(QStringLiteral("The date at %@ has no ISO 8601 form."), codingPath));
    return nlohmann::ordered_json(dateText(date).toStdString());
}

Result<QDateTime> decodeSerialDate(const JsonDecoder& decoder)
{
    const Result<QString> text = decoder.value<QString>();
    if (!text)
        return text.error();
    // Qt::ISODate alone also accepts other forms, such as a date without a time.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODate);
    // Reading the date back to the same text refuses days and hours that do not exist (02-30, 24:00).
    if (!shape.match(*text).hasMatch() || !date.isValid() || dateText(date) != *text)
        return decoder.dataCorruptedError(
            platform::format(QStringLiteral("The date at %@ is not ISO 8601 text in UTC with whole seconds."),
                             decoder.codingPath()));
    return date.toUTC();
}

Result<nlohmann::ordered_json> serialUrlJson(const QUrl& url, const QString& codingPath)
{
    // A URL without a scheme counts as relative, so "example.com/a" is refused.
    if (!url.isValid() || url.isRelative())
        return platform::invalidValueError(
            codingPath,
            platform::format(QStringLiteral("The URL at %@ is not an absolute URL."), codingPath));
    return nlohmann::ordered_json(url.toString(QUrl::FullyEncoded).toStdString());
}

Result<QUrl> decodeSerialUrl(const JsonDecoder& decoder)
{
    const Result<QString> text = decoder.value<QString>();
    if (!text)
        return text.error();
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return decoder.dataCorruptedError(
            platform::format(QStringLiteral("The text at %@ is not an absolute URL."), decoder.codingPath()));
    return url;
}
