/*
 * Gives access to the action that follows an export, and converts it to and from a short JSON
 * array. The variant alternative held decides everything: kind() is its index, and each getter has
 * a value only for its own alternative. json() and debugDescription() build on that, and
 * fromJson() creates its result through the named factories, so the case and the payload cannot
 * disagree.
 */
#include "export/model/ExportWhenDone.h"

#include "export/model/CaseArray.h"
#include "export/model/SerialDateAndUrl.h"
#include "platform/core/Format.h"

using platform::JsonDecoder;
using platform::Result;

// Empty means another case is held. An openInApplication with an empty identifier still returns a
// value, the empty string.
std::optional<QString> ExportWhenDone::bundleIdentifier() const
{
    if (const OpenInApplication* open = std::get_if<OpenInApplication>(&m_payload))
        return open->bundleIdentifier;
    return std::nullopt;
}

std::optional<QUrl> ExportWhenDone::scriptURL() const
{
    if (const CustomScript* script = std::get_if<CustomScript>(&m_payload))
        return script->scriptURL;
    return std::nullopt;
}

std::optional<YouTubeUploadSettings> ExportWhenDone::uploadSettings() const
{
    if (const YouTubeUploadSettings* settings = std::get_if<YouTubeUploadSettings>(&m_payload))
        return *settings;
    return std::nullopt;
}

QString ExportWhenDone::debugDescription() const
{
    // The getters are dereferenced without a test, which is valid because kind() has already
    // established which alternative is held.
    switch (kind()) {
    case Case::nothing:
        break;
    case Case::openInApplication:
        return platform::format(QStringLiteral("openInApplication(\"%@\")"), *bundleIdentifier());
    case Case::customScript:
        return platform::format(QStringLiteral("customScript(%@)"),
                                scriptURL()->toString(QUrl::RemovePassword));
    case Case::YouTube:
        return platform::format(QStringLiteral("YouTube(%@)"), uploadSettings()->debugDescription());
    }
    return QStringLiteral("nothing");
}

Result<nlohmann::ordered_json> ExportWhenDone::json(const QString& codingPath) const
{
    // The case code is always element 0. At most one of the getters below has a value, so the
    // array ends with one or two elements: [0] for nothing, [1, identifier] for openInApplication.
    nlohmann::ordered_json array = nlohmann::ordered_json::array({static_cast<qint64>(kind())});
    if (const std::optional<QString> identifier = bundleIdentifier())
        array.push_back(identifier->toStdString());
    if (const std::optional<QUrl> url = scriptURL()) {
        // The suffix is the payload's index in the array, so the error points at the URL and not
        // at the whole array.
        const Result<nlohmann::ordered_json> text = serialUrlJson(*url, codingPath + QStringLiteral("[1]"));
        if (!text)
            return text.error();
        array.push_back(*text);
    }
    if (const std::optional<YouTubeUploadSettings> settings = uploadSettings())
        array.push_back(settings->json());
    return array;
}

Result<ExportWhenDone> ExportWhenDone::fromJson(const JsonDecoder& decoder)
{
    // Lists the accepted codes. A new case needs its code here, an enumerator in Case and a
    // variant alternative at the same index, since kind() casts the index.
    const Result<qint64> code = decodeCaseCode(decoder, {0, 1, 2, 3});
    if (!code)
        return code.error();
    // Must come before element(1) is read, as [0] has no second element.
    if (static_cast<Case>(*code) == Case::nothing)
        return nothing();
    const Result<JsonDecoder> payload = decoder.element(1);
    if (!payload)
        return payload.error();
    switch (static_cast<Case>(*code)) {
    // Already returned above; the label keeps the switch complete without a default, so the
    // compiler can warn about a case added later.
    case Case::nothing:
        break;
    case Case::openInApplication: {
        const Result<QString> identifier = payload->value<QString>();
        if (!identifier)
            return identifier.error();
        return openInApplication(*identifier);
    }
    case Case::customScript: {
        const Result<QUrl> url = decodeSerialUrl(*payload);
        if (!url)
            return url.error();
        return customScript(*url);
    }
    case Case::YouTube: {
        const Result<YouTubeUploadSettings> settings = YouTubeUploadSettings::fromJson(*payload);
        if (!settings)
            return settings.error();
        return YouTube(*settings);
    }
    }
    return nothing();
}

QDebug operator<<(QDebug debug, const ExportWhenDone& whenDone)
{
    // The changed stream flags last only for this call; the caller's own are restored on return.
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "ExportWhenDone." << whenDone.debugDescription();
    return debug;
}
