/*
 * Converts an audio-only settings record to and from an ordered JSON object, and derives a file
 * extension from its format. In both directions the first part that fails ends the work and its
 * error is returned as it is, so a caller gets a whole object or record, or none. Writing and
 * reading share nothing but the literal keys, so a key renamed in json() has to be renamed in
 * fromJson() too. The enumerations pass through their raw value tables, while the sample rate and
 * bit rate pass as plain integers with no range check.
 */
#include "export/model/ExportSettingsAudioOnly.h"

#include "export/model/RecordField.h"

using platform::JsonDecoder;
using platform::Result;

ExportSettingsAudioOnly::ExportSettingsAudioOnly(ExportSettingsType settingsType,
                                                 ExporterIdentifier exporterIdentifier,
                                                 ExportAudioFileFormat format, ExportAudioCodec audioCodec,
                                                 qint64 audioSampleRateHz, qint64 audioBitsPerSecond,
                                                 bool audioSeparateTracks, ExportDimensions dimensions)
    : m_settingsType(settingsType)
    , m_exporterIdentifier(exporterIdentifier)
    , m_format(format)
    , m_audioCodec(audioCodec)
    , m_audioSampleRateHz(audioSampleRateHz)
    , m_audioBitsPerSecond(audioBitsPerSecond)
    , m_audioSeparateTracks(audioSeparateTracks)
    , m_dimensions(dimensions)
{}

QString ExportSettingsAudioOnly::fileExtension() const
{
    switch (m_format) {
    case ExportAudioFileFormat::m4a:
        return QStringLiteral("m4a");
    case ExportAudioFileFormat::wav:
        return QStringLiteral("wav");
    case ExportAudioFileFormat::aiff:
        break;
    }
    // Serves aiff, which breaks out of the switch, and also a format value cast from outside the
    // enumeration. Having no default label lets the compiler warn when a new format is not
    // handled.
    return QStringLiteral("aiff");
}

Result<nlohmann::ordered_json> ExportSettingsAudioOnly::json(const QString& codingPath) const
{
    // The only step here that can fail, so it comes before the object is built. The caller's path
    // is extended with the key to let an error name the nested value.
    const Result<nlohmann::ordered_json> dimensions =
        m_dimensions.json(memberCodingPath(codingPath, "dimensions"));
    if (!dimensions)
        return dimensions.error();
    // ordered_json keeps keys in the order of insertion, so the assignments below fix the order in
    // the text; nlohmann::json would sort them by name.
    nlohmann::ordered_json object;
    object["settingsType"] = rawValueJson(m_settingsType);
    object["exporterIdentifier"] = rawValueJson(m_exporterIdentifier);
    object["format"] = rawValueJson(m_format);
    object["audioCodec"] = rawValueJson(m_audioCodec);
    object["audioSampleRateHz"] = m_audioSampleRateHz;
    object["audioBitsPerSecond"] = m_audioBitsPerSecond;
    object["audioSeparateTracks"] = m_audioSeparateTracks;
    object["dimensions"] = *dimensions;
    return object;
}

Result<ExportSettingsAudioOnly> ExportSettingsAudioOnly::fromJson(const JsonDecoder& decoder)
{
    const auto settingsType = decodeField<ExportSettingsType>(decoder, "settingsType");
    if (!settingsType)
        return settingsType.error();
    const auto exporterIdentifier = decodeField<ExporterIdentifier>(decoder, "exporterIdentifier");
    if (!exporterIdentifier)
        return exporterIdentifier.error();
    const auto format = decodeField<ExportAudioFileFormat>(decoder, "format");
    if (!format)
        return format.error();
    const auto audioCodec = decodeField<ExportAudioCodec>(decoder, "audioCodec");
    if (!audioCodec)
        return audioCodec.error();
    const auto audioSampleRateHz = decodeField<qint64>(decoder, "audioSampleRateHz");
    if (!audioSampleRateHz)
        return audioSampleRateHz.error();
    const auto audioBitsPerSecond = decodeField<qint64>(decoder, "audioBitsPerSecond");
    if (!audioBitsPerSecond)
        return audioBitsPerSecond.error();
    const auto audioSeparateTracks = decodeField<bool>(decoder, "audioSeparateTracks");
    if (!audioSeparateTracks)
        return audioSeparateTracks.error();
    const auto dimensions = decodeField<ExportDimensions>(decoder, "dimensions");
    if (!dimensions)
        return dimensions.error();
    // Each result was tested above, so the dereferences are valid. The sample rate and the bit
    // rate are both qint64 and adjacent: swapping them would still compile.
    return ExportSettingsAudioOnly(*settingsType, *exporterIdentifier, *format, *audioCodec,
                                   *audioSampleRateHz, *audioBitsPerSecond, *audioSeparateTracks,
                                   *dimensions);
}
