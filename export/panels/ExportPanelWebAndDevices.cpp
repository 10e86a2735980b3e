/*
 * Runs the general movie panel: five handlers edit size, quality, audio, passes and frame rate,
 * while format and codec are handled here. Both of those write directly to the stored record; a
 * format change then refreshes the controls itself, and a codec change does not.
 * updateVideoCodecItems() keeps the codec popup and the stored codec consistent with the format.
 */
#include "export/panels/ExportPanelWebAndDevices.h"

#include "platform/core/Localization.h"
#include "ui_ExportPanelWebAndDevices.h"

namespace {

// Tags in the video codec popup, used to find items whose visibility is set below.
constexpr int H265Tag = 2;
constexpr int JPEGTag = 3;

} // namespace

ExportPanelWebAndDevices::ExportPanelWebAndDevices(EncodeSampleRateQuery sampleRateQuery)
    : ExportPanelViewController(ExportStrategyIdentifier::WebAndDevices,
                                QStringLiteral("ExportPanelWebAndDevices"), defaultSettings())
    , m_sampleRateQuery(std::move(sampleRateQuery))
{}

// The handlers, declared after the form, go before the view's controls.
ExportPanelWebAndDevices::~ExportPanelWebAndDevices() = default;

ExportSettingsAVFoundation ExportPanelWebAndDevices::defaultSettings()
{
    return ExportSettingsAVFoundation(
        ExportSettingsType::AVFoundation, ExporterIdentifier::AVFoundation, ExportDimensions::fullSize(),
        ExportFileFormat::automatic, ExportVideoCodec::automatic, false, ExportVideoQualityChoice::automatic,
        75, 0, ExportFrameRate::automatic, ExportAudioCodec::automatic, 0, 0, false);
}

QString ExportPanelWebAndDevices::title() const
{
    return platform::localized("Web & Devices");
}

void ExportPanelWebAndDevices::loadView()
{
    m_ui = std::make_unique<Ui::ExportPanelWebAndDevices>();
    loadViewFromForm(*m_ui);
}

void ExportPanelWebAndDevices::viewDidLoad()
{
    m_dimensionsHandler = std::make_unique<ExportPanelDimensionsHandler>(*this, *m_ui->dimensionsPopup);
    m_qualityHandler = std::make_unique<ExportPanelQualityHandler>(
        *this, *m_ui->qualityPopup, *m_ui->qualityBitRateField, *m_ui->qualityLevelLabel,
        *m_ui->qualityLevelSlider, *m_ui->qualityBitRateLabel);
    // This form has no separate-tracks checkbox, so null is passed in its place.
    m_audioHandler =
        std::make_unique<ExportPanelAudioHandler>(*this, *m_ui->audioCodecPopup, *m_ui->audioSampleRatePopup,
                                                  *m_ui->audioBitRatePopup, nullptr, m_sampleRateQuery);
    m_compressionHandler = std::make_unique<ExportPanelMultipassHandler>(*this, *m_ui->compressionPopup);
    m_frameRateHandler = std::make_unique<ExportPanelFrameRateHandler>(*this, *m_ui->frameRatePopup);
    m_ui->formatPopup->setAction(this, &ExportPanelWebAndDevices::formatChanged);
    m_ui->videoCodecPopup->setAction(this, &ExportPanelWebAndDevices::videoCodecChanged);
}

void ExportPanelWebAndDevices::formatChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    const auto format = tag ? fromRawValue<ExportFileFormat>(*tag) : std::nullopt;
    if (!format)
        return;
    // Edited in place so that format and audio codec are both settled before the single refresh at
    // the end.
    ExportSettingsAVFoundation& settings = storedSettings();
    settings.setFormat(*format);
    const ExportAudioCodec audio = settings.audioCodec();
    // For example, QuickTime with Apple Lossless switched to MPEG-4 ends with automatic audio,
    // while AAC is kept.
    if (*format == ExportFileFormat::MPEG4 &&
        (audio == ExportAudioCodec::LPCM || audio == ExportAudioCodec::AppleLossless))
        settings.setAudioCodec(ExportAudioCodec::automatic);
    updateVideoCodecItems();
    updateControls();
}

void ExportPanelWebAndDevices::videoCodecChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    if (const auto codec = tag ? fromRawValue<ExportVideoCodec>(*tag) : std::nullopt)
        storedSettings().setVideoCodec(*codec);
}

void ExportPanelWebAndDevices::updateVideoCodecItems()
{
    // Callable before the view has loaded, when there is no popup to adjust.
    if (!m_ui)
        return;
    platform::PopUpButton& popup = *m_ui->videoCodecPopup;
    // An index of -1 means the popup has no such item, and hiding is then skipped.
    if (const int h265 = popup.indexOfItemWithTag(H265Tag); h265 != -1)
        popup.setItemHidden(h265, false);
    const int jpeg = popup.indexOfItemWithTag(JPEGTag);
    // Other formats get the JPEG item back, but a codec that was reset earlier is not restored.
    if (storedSettings().format() != ExportFileFormat::MPEG4) {
        if (jpeg != -1)
            popup.setItemHidden(jpeg, false);
        return;
    }
    if (jpeg != -1)
        popup.setItemHidden(jpeg, true);
    // Hiding the item does not deselect it, so a stored JPEG is replaced too. The popup is set by
    // hand because writing to storedSettings() triggers no refresh.
    if (storedSettings().videoCodec() == ExportVideoCodec::JPEG) {
        storedSettings().setVideoCodec(ExportVideoCodec::automatic);
        popup.selectItemWithTag(0);
    }
}

void ExportPanelWebAndDevices::updateControls()
{
    if (!m_dimensionsHandler)
        return; // the view takes the settings when it is about to appear
    m_dimensionsHandler->updateControls();
    // Must run before the codec popup is selected below, as it may turn a stored JPEG into
    // automatic.
    updateVideoCodecItems();
    m_ui->formatPopup->selectItemWithTag(int(rawValue(storedSettings().format())));
    m_ui->videoCodecPopup->selectItemWithTag(int(rawValue(storedSettings().videoCodec())));
    m_compressionHandler->updateControls();
    m_qualityHandler->updateControls();
    m_frameRateHandler->updateControls();
    m_audioHandler->updateControls();
}
