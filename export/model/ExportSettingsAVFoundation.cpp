/*
 * Implements the record's derived results, its comparison and its serial form. The file extension
 * and the bit rate are worked out from the current fields at each call, so nothing has to be
 * refreshed after a setter. The constructor, fields(), json() and fromJson() each list all the
 * fields by hand, and a new field has to be added to all four. Writing and reading use the same
 * key names, which must stay equal on both sides.
 */
#include "export/model/ExportSettingsAVFoundation.h"

#include "export/model/EstimatedMegabitsPerSecond.h"
#include "export/model/RecordField.h"
#include "platform/core/Saturated.h"

using platform::JsonDecoder;
using platform::Result;

// Stores the arguments as given, without range checks or checks of one field against another.
// Neighbouring parameters often share a type, so a caller that swaps two of them still compiles.
ExportSettingsAVFoundation::ExportSettingsAVFoundation(
    ExportSettingsType settingsType, ExporterIdentifier exporterIdentifier, ExportDimensions dimensions,
    ExportFileFormat format, ExportVideoCodec videoCodec, bool multipass,
    ExportVideoQualityChoice videoQualityChoice, qint64 videoQualityLevel, qint64 videoBitsPerSecond,
    ExportFrameRate frameRate, ExportAudioCodec audioCodec, qint64 audioSampleRateHz,
    qint64 audioBitsPerSecond, bool audioSeparateTracks)
    : m_settingsType(settingsType)
    , m_exporterIdentifier(exporterIdentifier)
    , m_dimensions(dimensions)
    , m_format(format)
    , m_videoCodec(videoCodec)
    , m_multipass(multipass)
    , m_videoQualityChoice(videoQualityChoice)
    , m_videoQualityLevel(videoQualityLevel)
    , m_videoBitsPerSecond(videoBitsPerSecond)
    , m_frameRate(frameRate)
    , m_audioCodec(audioCodec)
    , m_audioSampleRateHz(audioSampleRateHz)
    , m_audioBitsPerSecond(audioBitsPerSecond)
    , m_audioSeparateTracks(audioSeparateTracks)
{}

// Compares the two tuples of references member by member; only what fields() lists takes part.
bool ExportSettingsAVFoundation::operator==(const ExportSettingsAVFoundation& other) const
{
    return fields() == other.fields();
}

// An explicit format decides alone, whatever the codecs are. Only the automatic format looks at
// them: H264 with AAC gives "mp4", and the same video with AppleLossless gives "mov".
QString ExportSettingsAVFoundation::fileExtension() const
{
    switch (m_format) {
    case ExportFileFormat::QuickTime:
        return QStringLiteral("mov");
    case ExportFileFormat::MPEG4:
        return QStringLiteral("mp4");
    case ExportFileFormat::HEIF:
        return QStringLiteral("heif");
    case ExportFileFormat::automatic:
        break;
    }
    // MPEG-4 holds neither uncompressed nor lossless audio, nor the video codecs beyond H.264.
    const bool audioFitsMpeg4 =
        m_audioCodec != ExportAudioCodec::LPCM && m_audioCodec != ExportAudioCodec::AppleLossless;
    // An automatic codec counts as fitting, for video here and for audio above, so a record with
    // everything automatic gives "mp4".
    const bool videoFitsMpeg4 =
        m_videoCodec == ExportVideoCodec::automatic || m_videoCodec == ExportVideoCodec::H264;
    return audioFitsMpeg4 && videoFitsMpeg4 ? QStringLiteral("mp4") : QStringLiteral("mov");
}

float ExportSettingsAVFoundation::estimatedMegabitsPerSecond(
    qint64 width, qint64 height, const platform::MediaTime& sourceFrameDuration) const
{
    // A choice other than automatic reports the stored rate, so 12500000 gives 12.5. Picture size
    // and frame duration play no part then, and the minimum of the estimate is not applied.
    if (m_videoQualityChoice != ExportVideoQualityChoice::automatic)
        return float(m_videoBitsPerSecond) / 1'000'000.0f;
    // The leading :: is needed because this member function hides the free function of the same
    // name. frameDuration first replaces an automatic frame rate by the source's own.
    const float estimate = ::estimatedMegabitsPerSecond(m_videoQualityLevel, width, height,
                                                        frameDuration(m_frameRate, sourceFrameDuration));
    // Whole bits per second, as the encoder is given them.
    const auto bitsPerSecond = platform::saturated<qint64>(double(estimate * 1'000'000.0f));
    return float(bitsPerSecond) / 1'000'000.0f;
}

// The dimensions are the only part that can fail, so they are converted first and an error returns
// before any object is built.
Result<nlohmann::ordered_json> ExportSettingsAVFoundation::json(const QString& codingPath) const
{
    const Result<nlohmann::ordered_json> dimensions =
        m_dimensions.json(memberCodingPath(codingPath, "dimensions"));
    if (!dimensions)
        return dimensions.error();
    // ordered_json keeps insertion order, so moving one of these assignments changes the written
    // form.
    nlohmann::ordered_json object;
    object["settingsType"] = rawValueJson(m_settingsType);
    object["exporterIdentifier"] = rawValueJson(m_exporterIdentifier);
    object["dimensions"] = *dimensions;
    object["format"] = rawValueJson(m_format);
    object["videoCodec"] = rawValueJson(m_videoCodec);
    object["multipass"] = m_multipass;
    object["videoQualityChoice"] = rawValueJson(m_videoQualityChoice);
    object["videoQualityLevel"] = m_videoQualityLevel;
    object["videoBitsPerSecond"] = m_videoBitsPerSecond;
    object["frameRate"] = rawValueJson(m_frameRate);
    object["audioCodec"] = rawValueJson(m_audioCodec);
    object["audioSampleRateHz"] = m_audioSampleRateHz;
    object["audioBitsPerSecond"] = m_audioBitsPerSecond;
    object["audioSeparateTracks"] = m_audioSeparateTracks;
    return object;
}

// Reads the fields in the order they are written and returns the error of the first that fails, so
// with several bad fields only the earliest is reported. The record is built only after all have
// been read.
Result<ExportSettingsAVFoundation> ExportSettingsAVFoundation::fromJson(const JsonDecoder& decoder)
{
    // The kind is kept as read and is not compared with the kind of record being built.
    const auto settingsType = decodeField<ExportSettingsType>(decoder, "settingsType");
    if (!settingsType)
        return settingsType.error();
    const auto exporterIdentifier = decodeField<ExporterIdentifier>(decoder, "exporterIdentifier");
    if (!exporterIdentifier)
        return exporterIdentifier.error();
    const auto dimensions = decodeField<ExportDimensions>(decoder, "dimensions");
    if (!dimensions)
        return dimensions.error();
    const auto format = decodeField<ExportFileFormat>(decoder, "format");
    if (!format)
        return format.error();
    const auto videoCodec = decodeField<ExportVideoCodec>(decoder, "videoCodec");
    if (!videoCodec)
        return videoCodec.error();
    const auto multipass = decodeField<bool>(decoder, "multipass");
    if (!multipass)
        return multipass.error();
    const auto videoQualityChoice = decodeField<ExportVideoQualityChoice>(decoder, "videoQualityChoice");
    if (!videoQualityChoice)
        return videoQualityChoice.error();
    // Not limited to 0 to 100 here: a level of 150 stays 150 in the record and is written back as
    // such, while the estimate treats it as 100.
    const auto videoQualityLevel = decodeField<qint64>(decoder, "videoQualityLevel");
    if (!videoQualityLevel)
        return videoQualityLevel.error();
    // Required even when the choice is automatic, although the estimate then ignores it.
    const auto videoBitsPerSecond = decodeField<qint64>(decoder, "videoBitsPerSecond");
    if (!videoBitsPerSecond)
        return videoBitsPerSecond.error();
    const auto frameRate = decodeField<ExportFrameRate>(decoder, "frameRate");
    if (!frameRate)
        return frameRate.error();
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
    // The order must follow the constructor's. The quality level and video rate are neighbours of
    // one type, as are the sample rate and audio rate, so the compiler would not notice a swap.
    return ExportSettingsAVFoundation(*settingsType, *exporterIdentifier, *dimensions, *format, *videoCodec,
                                      *multipass, *videoQualityChoice, *videoQualityLevel,
                                      *videoBitsPerSecond, *frameRate, *audioCodec, *audioSampleRateHz,
                                      *audioBitsPerSecond, *audioSeparateTracks);
}
