/*
 * Builds the ProRes panel from its form and three control handlers, and edits the codec itself.
 * The form is loaded first, then viewDidLoad() attaches the handlers to its controls, and
 * updateControls() copies the stored settings into them. Codec picks go straight into the stored
 * record.
 */
#include "export/panels/ExportPanelProRes.h"

#include "platform/core/Localization.h"
#include "ui_ExportPanelProRes.h"

ExportPanelProRes::ExportPanelProRes(EncodeSampleRateQuery sampleRateQuery)
    : ExportPanelViewController(ExportStrategyIdentifier::ProRes, QStringLiteral("ExportPanelProRes"),
                                defaultSettings())
    , m_sampleRateQuery(std::move(sampleRateQuery))
{}

ExportPanelProRes::~ExportPanelProRes() = default;

ExportSettingsAVFoundation ExportPanelProRes::defaultSettings()
{
    // The base constructor receives this record before any member of this class exists, which
    // works because the method is static.
    return ExportSettingsAVFoundation(
        ExportSettingsType::AVFoundation, ExporterIdentifier::AVFoundation, ExportDimensions::fullSize(),
        ExportFileFormat::QuickTime, ExportVideoCodec::ProRes4444, false, ExportVideoQualityChoice::automatic,
        0, 0, ExportFrameRate::automatic, ExportAudioCodec::LPCM, 0, 0, true);
}

QString ExportPanelProRes::title() const
{
    return platform::localized("ProRes");
}

void ExportPanelProRes::loadView()
{
    m_ui = std::make_unique<Ui::ExportPanelProRes>();
    loadViewFromForm(*m_ui);
}

void ExportPanelProRes::viewDidLoad()
{
    // Each handler keeps references to the form's controls, so m_ui must already be set and must
    // outlive them.
    m_dimensionsHandler = std::make_unique<ExportPanelDimensionsHandler>(*this, *m_ui->dimensionsPopup);
    m_audioHandler = std::make_unique<ExportPanelAudioHandler>(
        *this, *m_ui->audioCodecPopup, *m_ui->audioSampleRatePopup, *m_ui->audioBitRatePopup,
        m_ui->audioSeparateTracksCheckbox, m_sampleRateQuery);
    m_frameRateHandler = std::make_unique<ExportPanelFrameRateHandler>(*this, *m_ui->frameRatePopup);
    m_ui->videoCodecPopup->setAction(this, &ExportPanelProRes::videoCodecChanged);
}

void ExportPanelProRes::videoCodecChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    // A tag that matches no codec is ignored and the stored codec stays.
    if (const auto codec = tag ? fromRawValue<ExportVideoCodec>(*tag) : std::nullopt)
        storedSettings().setVideoCodec(*codec);
}

void ExportPanelProRes::updateControls()
{
    // The handlers exist only after viewDidLoad(), yet a settings write can arrive earlier through
    // settingsDidChange().
    if (!m_dimensionsHandler)
        return; // the view takes the settings when it is about to appear
    m_dimensionsHandler->updateControls();
    m_ui->videoCodecPopup->selectItemWithTag(int(rawValue(storedSettings().videoCodec())));
    m_frameRateHandler->updateControls();
    m_audioHandler->updateControls();
}
