#pragma once

#include "export/model/ExportSettingsAVFoundation.h"
#include "export/model/ExportSettingsAudioOnly.h"

#include <variant>

// A settings record of either kind, held by value: copying copies the record, and the record keeps its
// concrete kind. The members every record has are here; a caller that needs more converts it to the
// interface or record it needs, which gives null for a record that does not offer it.
class ExportSettings {
public:
    ExportSettings(ExportSettingsAVFoundation settings)
        : m_record(std::move(settings))
    {}
    ExportSettings(ExportSettingsAudioOnly settings)
        : m_record(std::move(settings))
    {}

    ExportSettingsType settingsType() const;
    ExporterIdentifier exporterIdentifier() const;
    ExportDimensions dimensions() const;
    void setDimensions(const ExportDimensions& dimensions);
    // The file-name extension of the export's destination file, without a dot.
    QString fileExtension() const;

    const ExportSettingsAVFoundation* asAVFoundation() const;
    ExportSettingsAVFoundation* asAVFoundation();
    const ExportSettingsAudioOnly* asAudioOnly() const;
    ExportSettingsAudioOnly* asAudioOnly();
    const ExportSettingsWithAudioSettings* asAudioSettings() const;
    ExportSettingsWithAudioSettings* asAudioSettings();
    const ExportSettingsWithVideoQualityBPS* asVideoQualityBPS() const;
    ExportSettingsWithVideoQualityBPS* asVideoQualityBPS();

private:
    std::variant<ExportSettingsAVFoundation, ExportSettingsAudioOnly> m_record;
};
