/*
 * Holds one export's settings as fourteen independent fields that can be read, edited, compared
 * and serialized. The two base interfaces expose the audio part and the video quality part, so a
 * caller can edit one of them without knowing the whole record. A setter changes its own field and
 * leaves the others alone, even where they belong together. What depends on several fields, the
 * file extension and the estimated rate, is computed when asked for.
 */
#pragma once

#include "export/model/ExportAudioCodec.h"
#include "export/model/ExportDimensions.h"
#include "export/model/ExportFileFormat.h"
#include "export/model/ExportFrameRate.h"
#include "export/model/ExportSettingsType.h"
#include "export/model/ExportSettingsWithAudioSettings.h"
#include "export/model/ExportSettingsWithVideoQualityBPS.h"
#include "export/model/ExportVideoCodec.h"
#include "export/model/ExportVideoQualityChoice.h"
#include "export/model/ExporterIdentifier.h"
#include "platform/core/JsonDecoder.h"
#include "platform/core/MediaTime.h"
#include "platform/core/Result.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <tuple>

// The settings record that every export panel edits: size, container, video and audio encoding.
// A plain value, equal when all fourteen fields are (scale factors compared exactly).
// Serial form: an object with the fourteen field names as keys, in field order, all required.
class ExportSettingsAVFoundation final : public ExportSettingsWithAudioSettings,
                                         public ExportSettingsWithVideoQualityBPS {
public:
    // The parameters come in the order of the members below, which is also the order of the serial
    // form.
    ExportSettingsAVFoundation(ExportSettingsType settingsType, ExporterIdentifier exporterIdentifier,
                               ExportDimensions dimensions, ExportFileFormat format,
                               ExportVideoCodec videoCodec, bool multipass,
                               ExportVideoQualityChoice videoQualityChoice, qint64 videoQualityLevel,
                               qint64 videoBitsPerSecond, ExportFrameRate frameRate,
                               ExportAudioCodec audioCodec, qint64 audioSampleRateHz,
                               qint64 audioBitsPerSecond, bool audioSeparateTracks);
    // Declaring the copy operations and the destructor keeps the compiler from adding move
    // operations, so a std::move of a record copies it.
    ExportSettingsAVFoundation(const ExportSettingsAVFoundation&) = default;
    ExportSettingsAVFoundation& operator=(const ExportSettingsAVFoundation&) = default;
    ~ExportSettingsAVFoundation() = default;

    // AVFoundation in every record the panels build; a read serial form may hold another kind.
    ExportSettingsType settingsType() const { return m_settingsType; }
    // Like settingsType, it has no setter: both are set at construction and change only when the
    // whole record is assigned.
    ExporterIdentifier exporterIdentifier() const { return m_exporterIdentifier; }
    ExportDimensions dimensions() const { return m_dimensions; }
    // Not virtual; ExportSettings reaches it through the concrete type.
    void setDimensions(const ExportDimensions& dimensions) { m_dimensions = dimensions; }
    ExportFileFormat format() const { return m_format; }
    // The codecs are not adjusted to the new container, and fileExtension() follows an explicit
    // format without looking at them.
    void setFormat(ExportFileFormat format) { m_format = format; }
    ExportVideoCodec videoCodec() const { return m_videoCodec; }
    void setVideoCodec(ExportVideoCodec codec) { m_videoCodec = codec; }
    bool multipass() const { return m_multipass; }
    void setMultipass(bool multipass) { m_multipass = multipass; }
    ExportVideoQualityChoice videoQualityChoice() const override { return m_videoQualityChoice; }
    // The quality level and the bit rate both stay stored when the choice changes, so switching
    // back finds the earlier value again.
    void setVideoQualityChoice(ExportVideoQualityChoice choice) override { m_videoQualityChoice = choice; }
    qint64 videoQualityLevel() const override { return m_videoQualityLevel; }
    // Stored without clamping; the estimate limits the level when it uses it.
    void setVideoQualityLevel(qint64 level) override { m_videoQualityLevel = level; }
    qint64 videoBitsPerSecond() const override { return m_videoBitsPerSecond; }
    // Takes bits, not megabits: 12 megabits per second is 12000000.
    void setVideoBitsPerSecond(qint64 bitsPerSecond) override { m_videoBitsPerSecond = bitsPerSecond; }
    ExportFrameRate frameRate() const { return m_frameRate; }
    // In this class the rate matters only to the estimate, where automatic stands for the source's
    // frame duration.
    void setFrameRate(ExportFrameRate rate) { m_frameRate = rate; }
    ExportAudioCodec audioCodec() const override { return m_audioCodec; }
    // Can change the file extension while the format is automatic: going from AAC to LPCM turns
    // "mp4" into "mov".
    void setAudioCodec(ExportAudioCodec codec) override { m_audioCodec = codec; }
    qint64 audioSampleRateHz() const override { return m_audioSampleRateHz; }
    void setAudioSampleRateHz(qint64 hz) override { m_audioSampleRateHz = hz; }
    qint64 audioBitsPerSecond() const override { return m_audioBitsPerSecond; }
    void setAudioBitsPerSecond(qint64 bitsPerSecond) override { m_audioBitsPerSecond = bitsPerSecond; }
    bool audioSeparateTracks() const override { return m_audioSeparateTracks; }
    void setAudioSeparateTracks(bool separate) override { m_audioSeparateTracks = separate; }

    // "mov", "mp4" or "heif": an automatic format is MPEG-4 unless a codec needs QuickTime.
    QString fileExtension() const;
    // The rate shown for these settings in megabits per second: the estimate at the quality level for
    // the choice automatic, else videoBitsPerSecond.
    float estimatedMegabitsPerSecond(qint64 width, qint64 height,
                                     const platform::MediaTime& sourceFrameDuration) const;

    // The path only tells where in the enclosing form an error occurred; it does not affect what
    // is written.
    platform::Result<nlohmann::ordered_json> json(const QString& codingPath = {}) const;
    static platform::Result<ExportSettingsAVFoundation> fromJson(const platform::JsonDecoder& decoder);

    bool operator==(const ExportSettingsAVFoundation& other) const;

private:
    // Ties references to the members, so comparing copies nothing, but the tuple must not outlive
    // the record. A field left out here would be ignored by operator==. The body has to stay in
    // the class because the deduced return type must be known before it is used.
    auto fields() const
    {
        return std::tie(m_settingsType, m_exporterIdentifier, m_dimensions, m_format, m_videoCodec,
                        m_multipass, m_videoQualityChoice, m_videoQualityLevel, m_videoBitsPerSecond,
                        m_frameRate, m_audioCodec, m_audioSampleRateHz, m_audioBitsPerSecond,
                        m_audioSeparateTracks);
    }

    // Members are initialized in the order declared here, whatever the constructor's list says, so
    // keep the two in step.
    ExportSettingsType m_settingsType;
    ExporterIdentifier m_exporterIdentifier;
    // Has no default constructor, and so the record has none either: each one starts from a full
    // set of values.
    ExportDimensions m_dimensions;
    ExportFileFormat m_format;
    ExportVideoCodec m_videoCodec;
    bool m_multipass;
    ExportVideoQualityChoice m_videoQualityChoice;
    // Feeds the estimate while the choice is automatic; otherwise m_videoBitsPerSecond is
    // reported.
    qint64 m_videoQualityLevel;
    qint64 m_videoBitsPerSecond;
    ExportFrameRate m_frameRate;
    ExportAudioCodec m_audioCodec;
    qint64 m_audioSampleRateHz;
    qint64 m_audioBitsPerSecond;
    bool m_audioSeparateTracks;
};
