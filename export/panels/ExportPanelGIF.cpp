/*
 * Supplies the GIF destination with its settings record, title and form. No handlers or actions
 * are attached here, so the record changes only when something writes it through the base class.
 */
#include "export/panels/ExportPanelGIF.h"

#include "platform/core/Localization.h"
#include "ui_ExportPanelGIF.h"

ExportPanelGIF::ExportPanelGIF()
    : ExportPanelViewController(ExportStrategyIdentifier::GIF, QStringLiteral("ExportPanelGIF"),
                                defaultSettings())
{}

// Defined here because the header only forward-declares the form class, which unique_ptr needs
// complete to delete.
ExportPanelGIF::~ExportPanelGIF() = default;

ExportSettingsAVFoundation ExportPanelGIF::defaultSettings()
{
    return ExportSettingsAVFoundation(
        ExportSettingsType::AVFoundation, ExporterIdentifier::AVFoundation, ExportDimensions::fullSize(),
        ExportFileFormat::QuickTime, ExportVideoCodec::H264, false, ExportVideoQualityChoice::automatic, 75,
        0, ExportFrameRate::automatic, ExportAudioCodec::AAC, 48000, 128000, false);
}

QString ExportPanelGIF::title() const
{
    return platform::localized("GIF");
}

void ExportPanelGIF::loadView()
{
    m_ui = std::make_unique<Ui::ExportPanelGIF>();
    loadViewFromForm(*m_ui);
}
