/*
 * Turns the upload settings into JSON, back from JSON, and into text for debug output. json() and
 * fromJson() use the same six keys and must change together. Debug streaming goes through
 * debugDescription(), so the redaction is made in one place.
 */
#include "export/model/YouTubeUploadSettings.h"

#include "export/model/RecordField.h"
#include "platform/core/Format.h"

using platform::JsonDecoder;
using platform::Result;

// The redaction is part of the literal and the password is not among the arguments; the five
// arguments fill the placeholders in order.
QString YouTubeUploadSettings::debugDescription() const
{
    return platform::format(
        QStringLiteral("YouTubeUploadSettings(account: \"%@\", password: <redacted>, "
                       "category: \"%@\", privacy: \"%@\", description: \"%@\", tags: \"%@\")"),
        account, category, privacy, description, tags);
}

// An ordered_json object keeps insertion order, so the order of these assignments is the order of
// the keys.
nlohmann::ordered_json YouTubeUploadSettings::json() const
{
    nlohmann::ordered_json object;
    object["account"] = account.toStdString();
    object["password"] = password.toStdString();
    object["category"] = category.toStdString();
    object["privacy"] = privacy.toStdString();
    object["description"] = description.toStdString();
    object["tags"] = tags.toStdString();
    return object;
}

// Stops at the first member that fails and returns its error, so no partly filled settings come
// out.
Result<YouTubeUploadSettings> YouTubeUploadSettings::fromJson(const JsonDecoder& decoder)
{
    const auto account = decodeField<QString>(decoder, "account");
    if (!account)
        return account.error();
    const auto password = decodeField<QString>(decoder, "password");
    if (!password)
        return password.error();
    const auto category = decodeField<QString>(decoder, "category");
    if (!category)
        return category.error();
    const auto privacy = decodeField<QString>(decoder, "privacy");
    if (!privacy)
        return privacy.error();
    const auto description = decodeField<QString>(decoder, "description");
    if (!description)
        return description.error();
    const auto tags = decodeField<QString>(decoder, "tags");
    if (!tags)
        return tags.error();
    // Filled by position: the order must match the field declarations, and since all six are
    // strings a swap would still compile.
    return YouTubeUploadSettings{*account, *password, *category, *privacy, *description, *tags};
}

QDebug operator<<(QDebug debug, const YouTubeUploadSettings& settings)
{
    // Restores the stream's quoting and spacing on return, so the change below does not leak into
    // the caller's later output.
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << settings.debugDescription();
    return debug;
}
