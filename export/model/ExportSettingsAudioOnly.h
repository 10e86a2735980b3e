/*
 * Holds the values of one audio-only export and offers them through plain getters and setters. The
 * audio fields are reached by overrides, so code that knows just the base interface can edit this
 * record in place. The format and the dimensions are set on the concrete type, and the settings
 * type and exporter identifier have no setter: they change only when a whole record is assigned.
 */
#pragma once

#include "export/model/ExportAudioCodec.h"
#include "export/model/ExportAudioFileFormat.h"
#include "export/model/ExportDimensions.h"
#include "export/model/ExportSettingsType.h"
#include "export/model/ExportSettingsWithAudioSettings.h"
#include "export/model/ExporterIdentifier.h"
#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// The settings record of an audio-only export; only a read serial form makes one. It has no equality.
// Serial form: an object with the eight field names as keys, in field order, all required.
class ExportSettingsAudioOnly final : public ExportSettingsWithAudioSettings {
public:
    // Declaring this constructor removes the default one, so a record cannot exist with an
    // uninitialised number or flag.
    ExportSettingsAudioOnly(ExportSettingsType settingsType, ExporterIdentifier exporterIdentifier,
                            ExportAudioFileFormat format, ExportAudioCodec audioCodec,
                            qint64 audioSampleRateHz, qint64 audioBitsPerSecond, bool audioSeparateTracks,
                            ExportDimensions dimensions);
    // Declaring the copy operations suppresses the implicit moves, so std::move on a record still
    // copies it.
    ExportSettingsAudioOnly(const ExportSettingsAudioOnly&) = default;
    ExportSettingsAudioOnly& operator=(const ExportSettingsAudioOnly&) = default;
    ~ExportSettingsAudioOnly() = default;

    ExportSettingsType settingsType() const { return m_settingsType; }
    ExporterIdentifier exporterIdentifier() const { return m_exporterIdentifier; }
    ExportAudioFileFormat format() const { return m_format; }
    // Changes what fileExtension() returns from the next call on, as that is computed from the
    // format each time. The codec stays as it was.
    void setFormat(ExportAudioFileFormat format) { m_format = format; }
    ExportAudioCodec audioCodec() const override { return m_audioCodec; }
    void setAudioCodec(ExportAudioCodec codec) override { m_audioCodec = codec; }
    qint64 audioSampleRateHz() const override { return m_audioSampleRateHz; }
    void setAudioSampleRateHz(qint64 hz) override { m_audioSampleRateHz = hz; }
    qint64 audioBitsPerSecond() const override { return m_audioBitsPerSecond; }
    void setAudioBitsPerSecond(qint64 bitsPerSecond) override { m_audioBitsPerSecond = bitsPerSecond; }
    bool audioSeparateTracks() const override { return m_audioSeparateTracks; }
    void setAudioSeparateTracks(bool separate) override { m_audioSeparateTracks = separate; }
    ExportDimensions dimensions() const { return m_dimensions; }
    void setDimensions(const ExportDimensions& dimensions) { m_dimensions = dimensions; }

    // "m4a", "wav" or "aiff", by the format.
    QString fileExtension() const;

    // The path is where this record sits in the enclosing document and serves error reports alone;
    // leave it empty for a record at the top. Fails only when the dimensions cannot be written.
    platform::Result<nlohmann::ordered_json> json(const QString& codingPath = {}) const;
    static platform::Result<ExportSettingsAudioOnly> fromJson(const platform::JsonDecoder& decoder);

private:
    ExportSettingsType m_settingsType;
    ExporterIdentifier m_exporterIdentifier;
    ExportAudioFileFormat m_format;
    ExportAudioCodec m_audioCodec;
    qint64 m_audioSampleRateHz;
    qint64 m_audioBitsPerSecond;
    bool m_audioSeparateTracks;
    ExportDimensions m_dimensions;
};
