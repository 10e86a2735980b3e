/*
 * Converts export settings to and from an object holding a type and a one-element data array. The
 * type decides which record class is written or read, so both directions branch on it the same
 * way: audio takes the audio-only record, any other type the AVFoundation one. Failures return as
 * errors with no partial result.
 */
#include "export/model/CodableExportSettings.h"

#include "export/model/RecordField.h"
#include "platform/core/Format.h"

using platform::JsonDecoder;
using platform::Result;

namespace {

// A null record means the settings hold another kind than their type claims; it becomes an error
// instead of a dereference.
template <typename Record>
Result<nlohmann::ordered_json> recordJson(const Record* record, const QString& codingPath)
{
    if (!record)
        return platform::invalidValueError(
            codingPath, platform::format(QStringLiteral("The settings record at %@ is not of the kind its "
                                                        "settings type names."),
                                         codingPath));
    return record->json(codingPath);
}

template <typename Record>
Result<CodableExportSettings> decodeRecord(const JsonDecoder& element)
{
    Result<Record> record = Record::fromJson(element);
    if (!record)
        return record.error();
    return CodableExportSettings{ExportSettings(std::move(record).value())};
}

} // namespace

Result<nlohmann::ordered_json> CodableExportSettings::json(const QString& codingPath) const
{
    const ExportSettingsType type = settings.settingsType();
    // For a codingPath, errors inside the record point at element 0 of data, matching the array
    // built below.
    const QString elementPath = memberCodingPath(codingPath, "data") + QStringLiteral("[0]");
    const Result<nlohmann::ordered_json> record = type == ExportSettingsType::audio
                                                      ? recordJson(settings.asAudioOnly(), elementPath)
                                                      : recordJson(settings.asAVFoundation(), elementPath);
    if (!record)
        return record.error();
    nlohmann::ordered_json object;
    object["type"] = rawValueJson(type);
    object["data"] = nlohmann::ordered_json::array({*record});
    return object;
}

Result<CodableExportSettings> CodableExportSettings::fromJson(const JsonDecoder& decoder)
{
    const Result<ExportSettingsType> type = decodeField<ExportSettingsType>(decoder, "type");
    if (!type)
        return type.error();
    const Result<JsonDecoder> data = decoder.decode<JsonDecoder>(QStringLiteral("data"));
    if (!data)
        return data.error();
    // Only element 0 is read; further elements are ignored.
    const Result<JsonDecoder> element = data->element(0);
    if (!element)
        return element.error();
    if (*type == ExportSettingsType::audio)
        return decodeRecord<ExportSettingsAudioOnly>(*element);
    return decodeRecord<ExportSettingsAVFoundation>(*element);
}
