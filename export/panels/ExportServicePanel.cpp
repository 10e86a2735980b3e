/*
 * Shared base of the service panels: one set of default settings and three popup actions for size,
 * passes and frame rate. Each action converts the selected tag and writes the stored record
 * directly, so settingsDidChange() is not called.
 */
#include "export/panels/ExportServicePanel.h"

#include "export/model/ExportDimensionsChoice.h"

#include <QAbstractButton>
#include <QComboBox>

ExportServicePanel::ExportServicePanel(ExportStrategyIdentifier identifier, QString className)
    : ExportPanelViewController(identifier, std::move(className), defaultSettings())
{}

ExportSettingsAVFoundation ExportServicePanel::defaultSettings()
{
    return ExportSettingsAVFoundation(
        ExportSettingsType::AVFoundation, ExporterIdentifier::AVFoundation, ExportDimensions::fullSize(),
        ExportFileFormat::QuickTime, ExportVideoCodec::H264, false, ExportVideoQualityChoice::automatic, 75,
        0, ExportFrameRate::automatic, ExportAudioCodec::AAC, 48000, 128000, false);
}

void ExportServicePanel::viewDidLoad()
{
    // Each popup is optional; one that is null when the view loads gets no action.
    if (m_dimensionsPopup)
        m_dimensionsPopup->setAction(this, &ExportServicePanel::dimensionsChanged);
    if (m_compressionPopup)
        m_compressionPopup->setAction(this, &ExportServicePanel::compressionChanged);
    if (m_frameRatePopup)
        m_frameRatePopup->setAction(this, &ExportServicePanel::frameRateChanged);
}

// The actions read their popup through the outlet, not the sender, and store without a refresh.
void ExportServicePanel::dimensionsChanged(platform::PopUpButton&)
{
    const auto tag = m_dimensionsPopup ? m_dimensionsPopup->selectedTag() : std::nullopt;
    const auto choice = tag ? fromRawValue<ExportDimensionsChoice>(*tag) : std::nullopt;
    // Two steps can yield nothing: the tag may match no choice, and the choice may have no size.
    // Either way the stored dimensions stay.
    if (const auto size = choice ? exportSize(*choice) : std::nullopt)
        storedSettings().setDimensions(*size);
}

void ExportServicePanel::compressionChanged(platform::PopUpButton&)
{
    const auto tag = m_compressionPopup ? m_compressionPopup->selectedTag() : std::nullopt;
    // Tag 1 turns multi-pass on, 0 turns it off, and other tags change nothing.
    if (tag && (*tag == 0 || *tag == 1))
        storedSettings().setMultipass(*tag == 1);
}

void ExportServicePanel::frameRateChanged(platform::PopUpButton&)
{
    const auto tag = m_frameRatePopup ? m_frameRatePopup->selectedTag() : std::nullopt;
    // An unknown tag keeps the previous rate.
    if (const auto rate = tag ? fromRawValue<ExportFrameRate>(*tag) : std::nullopt)
        storedSettings().setFrameRate(*rate);
}
