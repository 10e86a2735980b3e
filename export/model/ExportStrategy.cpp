/*
 * Turns a whole export strategy into JSON text and back, and into a line of debug text. encoded()
 * has json() gather the parts and then dumps the object; decoded() parses the bytes and hands the
 * decoder to fromJson(). An error from a part is passed on unchanged and no partial result is
 * returned. The debug text takes whenDone from its own debugDescription() and not from its JSON,
 * because only the former redacts the upload password.
 */
#include "export/model/ExportStrategy.h"

#include "export/model/CodableExportSettings.h"
#include "export/model/RecordField.h"
#include "platform/core/Format.h"

using platform::JsonDecoder;
using platform::Result;

QString ExportStrategy::debugDescription() const
{
    // A failure does not stop the description: the error's message takes the place of the
    // metadata.
    const Result<nlohmann::ordered_json> metadataJson = metadata.json();
    // The -1 gives compact text on one line. With replace, invalid UTF-8 becomes the replacement
    // character; the default handler would throw.
    const QString metadataText = metadataJson
                                     ? QString::fromStdString(metadataJson->dump(
                                           -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
                                     : metadataJson.error().localizedDescription();
    // The arguments fill the placeholders in order: type audio with extension wav reads "settings:
    // audio .wav".
    return platform::format(
        QStringLiteral("ExportStrategy(%@, metadata: %@, settings: %@ .%@, whenDone: %@)"),
        rawValue(strategyIdentifier), metadataText, rawValue(exportSettings.settingsType()),
        exportSettings.fileExtension(), whenDone.debugDescription());
}

Result<nlohmann::ordered_json> ExportStrategy::json() const
{
    // The part's key is passed as the start of its coding path, so errors are located from the
    // root: a script URL that cannot be written is reported at "whenDone[1]".
    const Result<nlohmann::ordered_json> metadataJson = metadata.json(QStringLiteral("metadata"));
    if (!metadataJson)
        return metadataJson.error();
    // The wrapper adds the envelope around the settings; fromJson() takes it off again with
    // settings->settings.
    const Result<nlohmann::ordered_json> settingsJson =
        CodableExportSettings{exportSettings}.json(QStringLiteral("exportSettings"));
    if (!settingsJson)
        return settingsJson.error();
    const Result<nlohmann::ordered_json> whenDoneJson = whenDone.json(QStringLiteral("whenDone"));
    if (!whenDoneJson)
        return whenDoneJson.error();
    nlohmann::ordered_json object;
    object["strategyIdentifier"] = rawValueJson(strategyIdentifier);
    object["metadata"] = *metadataJson;
    object["exportSettings"] = *settingsJson;
    object["whenDone"] = *whenDoneJson;
    return object;
}

Result<ExportStrategy> ExportStrategy::fromJson(const JsonDecoder& decoder)
{
    const auto identifier = decodeField<ExportStrategyIdentifier>(decoder, "strategyIdentifier");
    if (!identifier)
        return identifier.error();
    const auto metadata = decodeField<ExportMetadata>(decoder, "metadata");
    if (!metadata)
        return metadata.error();
    const auto settings = decodeField<CodableExportSettings>(decoder, "exportSettings");
    if (!settings)
        return settings.error();
    const auto whenDone = decodeField<ExportWhenDone>(decoder, "whenDone");
    if (!whenDone)
        return whenDone.error();
    return ExportStrategy{*identifier, *metadata, settings->settings, *whenDone};
}

Result<QByteArray> ExportStrategy::encoded() const
{
    const Result<nlohmann::ordered_json> object = json();
    if (!object)
        return object.error();
    return QByteArray::fromStdString(
        object->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

Result<ExportStrategy> ExportStrategy::decoded(const QByteArray& json)
{
    const Result<JsonDecoder> decoder = JsonDecoder::parse(json);
    if (!decoder)
        return decoder.error();
    return fromJson(*decoder);
}

QDebug operator<<(QDebug debug, const ExportStrategy& strategy)
{
    // Restores the stream's quoting and spacing on return; without it the caller's later output
    // would stay unquoted and unspaced.
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << strategy.debugDescription();
    return debug;
}
