/*
 * Forwards the common members to whichever record the variant holds and hands out typed pointers
 * to it. The pointers refer into m_record itself, so they are not owned by the caller, edits
 * through them change this object, and they must not outlive it or an assignment that changes the
 * kind of record.
 */
#include "export/model/ExportSettings.h"

ExportSettingsType ExportSettings::settingsType() const
{
    // The generic lambda is compiled for every alternative, so a new record type must offer this
    // member too.
    return std::visit([](const auto& record) { return record.settingsType(); }, m_record);
}

ExporterIdentifier ExportSettings::exporterIdentifier() const
{
    return std::visit([](const auto& record) { return record.exporterIdentifier(); }, m_record);
}

ExportDimensions ExportSettings::dimensions() const
{
    return std::visit([](const auto& record) { return record.dimensions(); }, m_record);
}

void ExportSettings::setDimensions(const ExportDimensions& dimensions)
{
    // Taking the record by reference makes the change land in the stored record and not in a copy.
    std::visit([&dimensions](auto& record) { record.setDimensions(dimensions); }, m_record);
}

QString ExportSettings::fileExtension() const
{
    return std::visit([](const auto& record) { return record.fileExtension(); }, m_record);
}

const ExportSettingsAVFoundation* ExportSettings::asAVFoundation() const
{
    return std::get_if<ExportSettingsAVFoundation>(&m_record);
}

ExportSettingsAVFoundation* ExportSettings::asAVFoundation()
{
    return std::get_if<ExportSettingsAVFoundation>(&m_record);
}

const ExportSettingsAudioOnly* ExportSettings::asAudioOnly() const
{
    return std::get_if<ExportSettingsAudioOnly>(&m_record);
}

ExportSettingsAudioOnly* ExportSettings::asAudioOnly()
{
    return std::get_if<ExportSettingsAudioOnly>(&m_record);
}

const ExportSettingsWithAudioSettings* ExportSettings::asAudioSettings() const
{
    // The explicit return type is needed because std::visit requires one result type for all
    // alternatives, while &record has a different type for each.
    return std::visit([](const auto& record) -> const ExportSettingsWithAudioSettings* { return &record; },
                      m_record);
}

ExportSettingsWithAudioSettings* ExportSettings::asAudioSettings()
{
    return std::visit([](auto& record) -> ExportSettingsWithAudioSettings* { return &record; }, m_record);
}

const ExportSettingsWithVideoQualityBPS* ExportSettings::asVideoQualityBPS() const
{
    // Null for an audio-only record, since a null pointer stays null when converted to the base.
    return asAVFoundation();
}

ExportSettingsWithVideoQualityBPS* ExportSettings::asVideoQualityBPS()
{
    return asAVFoundation();
}
