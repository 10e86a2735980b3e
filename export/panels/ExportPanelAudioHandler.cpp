/*
 * Connects the audio controls of a panel with the stored export settings, in both directions. A
 * user's pick reaches one of the changed methods, which turns the sender's tag or state into a
 * setting through the view controller's changeSettings(). updateControls() goes the other way: it
 * reads the settings, refills the rate popups for the stored codec, selects the stored values and
 * hides the popups that the codec has no use for. Settings without an audio part are left alone in
 * both directions.
 */
#include "export/panels/ExportPanelAudioHandler.h"

#include "export/panels/ExportPanelViewController.h"
#include "platform/media/MediaSettingsKeys.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ViewAnimator.h"

namespace {

// The platform's audio format id of a codec; none for automatic.
std::optional<quint32> formatId(ExportAudioCodec codec)
{
    // Automatic falls through to the empty result, which makes both populate methods leave their
    // popup as it is.
    switch (codec) {
    case ExportAudioCodec::automatic:
        break;
    case ExportAudioCodec::LPCM:
        return platform::AudioFormatLinearPCM;
    case ExportAudioCodec::AppleLossless:
        return platform::AudioFormatLossless;
    case ExportAudioCodec::AAC:
        return platform::AudioFormatMPEG4AAC;
    }
    return std::nullopt;
}

// Selects the item with the tag, else the one with the fallback tag, else the first.
void selectWithFallback(platform::PopUpButton& popup, qint64 tag, int fallbackTag)
{
    // Each step runs only if the one before found no item. With 320000 stored at 32000 Hz the list
    // ends at 192000, so 128000 is selected; at 8000 Hz, where 32000 is the only item, the first
    // item is taken. An empty popup is left without a selection.
    if (!popup.selectItemWithTag(int(tag)) && !popup.selectItemWithTag(fallbackTag) && popup.count() > 0)
        popup.selectItemAtIndex(0);
}

} // namespace

ExportPanelAudioHandler::ExportPanelAudioHandler(ExportPanelViewController& viewController,
                                                 platform::PopUpButton& audioCodecPopup,
                                                 platform::PopUpButton& audioSampleRatePopup,
                                                 platform::PopUpButton& audioBitRatePopup,
                                                 platform::CheckBox* audioSeparateTracksCheckbox,
                                                 EncodeSampleRateQuery sampleRateQuery)
    : QObject()
    , m_viewController(viewController)
    , m_audioCodecPopup(audioCodecPopup)
    , m_audioSampleRatePopup(audioSampleRatePopup)
    , m_audioBitRatePopup(audioBitRatePopup)
    , m_audioSeparateTracksCheckbox(audioSeparateTracksCheckbox)
    , m_sampleRateQuery(std::move(sampleRateQuery))
{
    m_audioCodecPopup.setAction(this, &ExportPanelAudioHandler::audioCodecChanged);
    m_audioSampleRatePopup.setAction(this, &ExportPanelAudioHandler::audioSampleRateChanged);
    m_audioBitRatePopup.setAction(this, &ExportPanelAudioHandler::audioBitRateChanged);
    // Null in a panel without this checkbox, so every use of the pointer is guarded.
    if (m_audioSeparateTracksCheckbox)
        m_audioSeparateTracksCheckbox->setAction(this, &ExportPanelAudioHandler::audioSeparateTracksChanged);
}

void ExportPanelAudioHandler::audioCodecChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    // No selection, or a tag that is no codec's raw value, changes nothing.
    const auto codec = tag ? fromRawValue<ExportAudioCodec>(*tag) : std::nullopt;
    if (!codec)
        return;
    m_viewController.changeSettings([&](ExportSettings& settings) {
        ExportSettingsWithAudioSettings* audio = settings.asAudioSettings();
        if (!audio)
            return;
        audio->setAudioCodec(*codec);
        // Linear PCM and Apple Lossless do not stay in an MPEG-4 file here: the format moves to
        // QuickTime in the same settings change. Other formats are kept, and picking AAC later
        // does not switch the format back.
        const bool needsQuickTime =
            *codec == ExportAudioCodec::LPCM || *codec == ExportAudioCodec::AppleLossless;
        if (auto* record = settings.asAVFoundation();
            record && needsQuickTime && record->format() == ExportFileFormat::MPEG4)
            record->setFormat(ExportFileFormat::QuickTime);
        // Starts AAC from a pair that the bit-rate table offers, whatever rates the previous codec
        // had: 48000 Hz allows 128 kbps.
        if (*codec == ExportAudioCodec::AAC) {
            audio->setAudioSampleRateHz(48000);
            audio->setAudioBitsPerSecond(128000);
        }
    });
}

void ExportPanelAudioHandler::audioSampleRateChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    if (!tag)
        return;
    m_viewController.changeSettings([&](ExportSettings& settings) {
        if (auto* audio = settings.asAudioSettings())
            audio->setAudioSampleRateHz(*tag);
    });
}

void ExportPanelAudioHandler::audioBitRateChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    if (!tag)
        return;
    m_viewController.changeSettings([&](ExportSettings& settings) {
        if (auto* audio = settings.asAudioSettings())
            audio->setAudioBitsPerSecond(*tag);
    });
}

void ExportPanelAudioHandler::audioSeparateTracksChanged(platform::CheckBox& sender)
{
    const bool separate = sender.state() == platform::CheckBox::State::On;
    m_viewController.changeSettings([&](ExportSettings& settings) {
        if (auto* audio = settings.asAudioSettings())
            audio->setAudioSeparateTracks(separate);
    });
}

// Each popup must be filled before its selection is made, since filling removes all items and the
// selection with them.
void ExportPanelAudioHandler::updateControls()
{
    const ExportSettings settings = m_viewController.settings();
    const ExportSettingsWithAudioSettings* audio = settings.asAudioSettings();
    if (!audio)
        return;
    const ExportAudioCodec codec = audio->audioCodec();
    populateSampleRatePopup(codec, m_audioSampleRatePopup);
    selectWithFallback(m_audioSampleRatePopup, audio->audioSampleRateHz(), 48000);
    // The list depends on the stored sample rate, not on the item selected in the popup above,
    // which may be a fallback.
    populateBitRatePopup(codec, audio->audioSampleRateHz(), m_audioBitRatePopup);
    selectWithFallback(m_audioBitRatePopup, audio->audioBitsPerSecond(), 128000);
    m_audioCodecPopup.selectItemWithTag(int(rawValue(codec)));
    if (m_audioSeparateTracksCheckbox)
        m_audioSeparateTracksCheckbox->setState(
            audio->audioSeparateTracks() ? platform::CheckBox::State::On : platform::CheckBox::State::Off);
    // Automatic hides both rate popups, linear PCM and Apple Lossless show the sample rate alone,
    // and AAC shows both.
    platform::ViewAnimator::setHidden(m_audioSampleRatePopup, codec == ExportAudioCodec::automatic);
    platform::ViewAnimator::setHidden(m_audioBitRatePopup, codec != ExportAudioCodec::AAC);
}

void ExportPanelAudioHandler::populateSampleRatePopup(ExportAudioCodec codec,
                                                      platform::PopUpButton& popup) const
{
    // Automatic has no format to ask about, so the old items stay; updateControls() hides the
    // popup in that case.
    const std::optional<quint32> format = formatId(codec);
    if (!format)
        return;
    popup.removeAllItems();
    for (const int rate : availableEncodeSampleRates(*format, m_sampleRateQuery))
        popup.addItemWithTag(sampleRateTitle(rate), rate);
}

void ExportPanelAudioHandler::populateBitRatePopup(ExportAudioCodec codec, qint64 sampleRateHz,
                                                   platform::PopUpButton& popup)
{
    const std::optional<quint32> format = formatId(codec);
    if (!format)
        return;
    // For linear PCM and Apple Lossless the table is empty, so the popup ends up with no items.
    popup.removeAllItems();
    // The table is in kilobits but the tags are in bits, as the settings store them: 128 becomes
    // "128 kbps" with tag 128000.
    for (const int kilobits : availableEncodeBitRates(*format, sampleRateHz))
        popup.addItemWithTag(QString::number(kilobits) + QStringLiteral(" kbps"), kilobits * 1000);
}

QString ExportPanelAudioHandler::sampleRateTitle(int hertz)
{
    // Splits the rate into whole kilohertz and the rest. The rest is padded to three digits, so
    // 22050 gives 22 and 50 and reads "22.050 kHz", not "22.50 kHz"; 48000 leaves no rest and gets
    // no decimals.
    const int kilohertz = hertz / 1000;
    const int remainder = hertz - 1000 * kilohertz;
    QString title = QString::asprintf("%d", kilohertz);
    if (remainder >= 1)
        title += QString::asprintf(".%03d", remainder);
    return title + QStringLiteral(" kHz");
}
