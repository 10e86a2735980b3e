/*
 * Writes and reads the optional metadata fields as a JSON object. Writing adds a key only for a
 * field that is present, and the order of the statements is the order of the keys. Reading goes
 * through the fields in the same order and returns the first error, so no partly filled record
 * comes out. Strings are decoded directly, while tags, date and poster time go through the two
 * helpers, which keep an absent field apart from a failed one.
 */
#include "export/model/ExportMetadata.h"

#include "export/model/RecordField.h"
#include "export/model/SerialDateAndUrl.h"
#include "platform/core/MediaTimeSerialForm.h"

using platform::JsonDecoder;
using platform::Result;

namespace {

// An absent key gives no list, while an empty array gives an empty list, and json() writes the two
// differently. A single element that does not decode as a string fails the whole list.
Result<std::optional<QStringList>> decodeTags(const JsonDecoder& decoder)
{
    const Result<std::optional<QList<JsonDecoder>>> elements =
        decoder.decodeIfPresent<QList<JsonDecoder>>(QStringLiteral("tags"));
    if (!elements)
        return elements.error();
    if (!elements->has_value())
        return std::optional<QStringList>();
    QStringList tags;
    for (const JsonDecoder& element : **elements) {
        const Result<QString> tag = element.value<QString>();
        if (!tag)
            return tag.error();
        tags.append(*tag);
    }
    return std::optional<QStringList>(tags);
}

// Fetches the member as a nested decoder and hands it to read. An absent member succeeds with an
// empty optional and read is not called; an error from read is passed on.
template <typename T>
Result<std::optional<T>> decodeOptional(const JsonDecoder& decoder, const char* key,
                                        Result<T> (*read)(const JsonDecoder&))
{
    const Result<std::optional<JsonDecoder>> member =
        decoder.decodeIfPresent<JsonDecoder>(QString::fromLatin1(key));
    if (!member)
        return member.error();
    if (!member->has_value())
        return std::optional<T>();
    Result<T> value = read(**member);
    if (!value)
        return value.error();
    return std::optional<T>(std::move(value).value());
}

} // namespace

Result<nlohmann::ordered_json> ExportMetadata::json(const QString& codingPath) const
{
    // Starting from an explicit object makes a record without fields come out as {} and not as
    // null.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (name)
        object["name"] = name->toStdString();
    if (description)
        object["description"] = description->toStdString();
    if (tags) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const QString& tag : *tags)
            array.push_back(tag.toStdString());
        object["tags"] = array;
    }
    if (author)
        object["author"] = author->toStdString();
    if (creationDate) {
        // The date is the one field here whose conversion can fail, and its failure abandons the
        // whole object.
        const Result<nlohmann::ordered_json> date =
            serialDateJson(*creationDate, memberCodingPath(codingPath, "creationDate"));
        if (!date)
            return date.error();
        object["creationDate"] = *date;
    }
    if (posterImageTime)
        object["posterImageTime"] = platform::mediaTimeJson(*posterImageTime);
    return object;
}

Result<ExportMetadata> ExportMetadata::fromJson(const JsonDecoder& decoder)
{
    const auto name = decoder.decodeIfPresent<QString>(QStringLiteral("name"));
    if (!name)
        return name.error();
    const auto description = decoder.decodeIfPresent<QString>(QStringLiteral("description"));
    if (!description)
        return description.error();
    const auto tags = decodeTags(decoder);
    if (!tags)
        return tags.error();
    const auto author = decoder.decodeIfPresent<QString>(QStringLiteral("author"));
    if (!author)
        return author.error();
    const auto creationDate = decodeOptional<QDateTime>(decoder, "creationDate", &decodeSerialDate);
    if (!creationDate)
        return creationDate.error();
    const auto posterImageTime =
        decodeOptional<platform::MediaTime>(decoder, "posterImageTime", &platform::decodeMediaTime);
    if (!posterImageTime)
        return posterImageTime.error();
    // Filled by position, so the order must match the declaration. Name, description and author
    // share a type, and swapping them would still compile.
    return ExportMetadata{*name, *description, *tags, *author, *creationDate, *posterImageTime};
}
