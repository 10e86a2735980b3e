/*
 * Keeps the quality popup, level slider and bit rate field in step with the panel's settings. The
 * three actions turn input into a choice, a level with its estimated bit rate, or a typed bit
 * rate, and write it through changeSettings(). updateControls() does the reverse: it fills the
 * controls, shows those that belong to the current choice and rewrites the label. Typing sets a
 * flag for the length of its write so that a refresh it triggers does not touch the field.
 */
#include "export/panels/ExportPanelQualityHandler.h"

#include "export/model/EstimatedMegabitsPerSecond.h"
#include "export/panels/ExportPanelViewController.h"
#include "export/panels/ExportPanelsLogging.h"
#include "platform/core/Localization.h"
#include "platform/ui/NumberField.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewAnimator.h"

#include <QLabel>
#include <cmath>
#include <optional>

namespace {

// Megabits as whole bits per second, multiplied in single precision; none when it does not fit.
std::optional<qint64> bitsPerSecond(float megabits)
{
    // Truncation drops fractions of a bit: 5.5 megabits gives 5500000.
    const float bits = std::trunc(megabits * 1000000.0f);
    // 2^63 is the first float past the range.
    if (!std::isfinite(bits) || bits >= 9223372036854775808.0f || bits < -9223372036854775808.0f)
        return std::nullopt;
    return qint64(bits);
}

} // namespace

ExportPanelQualityHandler::ExportPanelQualityHandler(ExportPanelViewController& viewController,
                                                     platform::PopUpButton& qualityPopup,
                                                     platform::NumberField& qualityBitRateField,
                                                     QLabel& qualityLevelLabel,
                                                     platform::Slider& qualityLevelSlider,
                                                     QLabel& qualityBitRateLabel)
    : QObject()
    , m_viewController(viewController)
    , m_qualityPopup(qualityPopup)
    , m_qualityBitRateField(qualityBitRateField)
    , m_qualityLevelLabel(qualityLevelLabel)
    , m_qualityLevelSlider(qualityLevelSlider)
    , m_qualityBitRateLabel(qualityBitRateLabel)
{
    m_qualityPopup.setAction(this, &ExportPanelQualityHandler::qualityChoiceChanged);
    m_qualityLevelSlider.setAction(this, &ExportPanelQualityHandler::qualityLevelChanged);
    m_qualityBitRateField.setAction(this, &ExportPanelQualityHandler::controlTextDidChange);
}

void ExportPanelQualityHandler::qualityChoiceChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    const auto choice = tag ? fromRawValue<ExportVideoQualityChoice>(*tag) : std::nullopt;
    if (!choice)
        return;
    m_viewController.changeSettings([&](ExportSettings& settings) {
        // Settings without a video quality part are left unedited, though the write still takes
        // place.
        if (auto* quality = settings.asVideoQualityBPS())
            quality->setVideoQualityChoice(*choice);
    });
}

void ExportPanelQualityHandler::qualityLevelChanged(platform::Slider& sender)
{
    // The estimate needs the source's size and frame duration, so without an input the slider move
    // stores nothing, not even the level.
    const ExportInput* input = m_viewController.exportInput();
    // A named copy, because record points into it and is read again below.
    const ExportSettings current = m_viewController.settings();
    const ExportSettingsAVFoundation* record = current.asAVFoundation();
    if (!input || !record)
        return;
    const qint64 level = sender.value();
    // The duration is worked out from the chosen frame rate together with the source's own frame
    // duration.
    const platform::MediaTime duration = frameDuration(record->frameRate(), input->sourceFrameDuration);
    const float megabits = estimatedMegabitsPerSecond(level, input->sourcePixelDimensions.width,
                                                      input->sourcePixelDimensions.height, duration);
    const std::optional<qint64> bits = bitsPerSecond(megabits);
    if (!bits) {
        qCWarning(lcExportPanels) << "The bit rate for quality level" << level << "does not fit";
        return;
    }
    // Level and bit rate go in with one write, so no refresh sees a new level beside the old rate.
    m_viewController.changeSettings([&](ExportSettings& settings) {
        if (auto* quality = settings.asVideoQualityBPS()) {
            quality->setVideoQualityLevel(level);
            quality->setVideoBitsPerSecond(*bits);
        }
    });
}

void ExportPanelQualityHandler::controlTextDidChange(platform::NumberField& field)
{
    if (&field != &m_qualityBitRateField)
        return;
    // Text whose value does not fit is dropped without a log line, unlike a slider level, and the
    // last stored rate remains.
    const std::optional<qint64> bits = bitsPerSecond(field.floatValue());
    if (!bits)
        return;
    // Must be set before the write: changeSettings() calls settingsDidChange() before it returns,
    // and a panel that refreshes there reaches updateControls() while the flag is still up.
    m_storingTypedBitRate = true;
    m_viewController.changeSettings([&](ExportSettings& settings) {
        if (auto* quality = settings.asVideoQualityBPS())
            quality->setVideoBitsPerSecond(*bits);
    });
    m_storingTypedBitRate = false;
}

void ExportPanelQualityHandler::updateControls()
{
    const ExportSettings settings = m_viewController.settings();
    const ExportSettingsWithVideoQualityBPS* quality = settings.asVideoQualityBPS();
    if (!quality)
        return;
    const ExportVideoQualityChoice choice = quality->videoQualityChoice();
    m_qualityPopup.selectItemWithTag(int(rawValue(choice)));
    const bool byLevel = choice == ExportVideoQualityChoice::level;
    const bool byBitRate = choice == ExportVideoQualityChoice::bitRate;
    // Outside a typed edit the field shows megabits, so 5500000 stored bits appear as 5.5. It is
    // reset to 0 when the choice is not a bit rate.
    if (!m_storingTypedBitRate)
        m_qualityBitRateField.setDoubleValue(
            byBitRate ? double(float(quality->videoBitsPerSecond()) / 1000000.0f) : 0.0);
    // The slider rests at 0 unless the choice is a level; the stored level itself is not changed
    // by this.
    m_qualityLevelSlider.setValue(byLevel ? int(quality->videoQualityLevel()) : 0);
    platform::ViewAnimator::setHidden(m_qualityBitRateField, !byBitRate);
    platform::ViewAnimator::setHidden(m_qualityBitRateLabel, !byBitRate);
    platform::ViewAnimator::setHidden(m_qualityLevelSlider, !byLevel);
    platform::ViewAnimator::setHidden(m_qualityLevelLabel, !byLevel);
    updateQualityLevelLabel();
}

void ExportPanelQualityHandler::updateQualityLevelLabel()
{
    const ExportInput* input = m_viewController.exportInput();
    const ExportSettings settings = m_viewController.settings();
    const ExportSettingsAVFoundation* record = settings.asAVFoundation();
    // Without an input or an AVFoundation record the label keeps its previous text.
    if (!input || !record)
        return;
    const float megabits = record->estimatedMegabitsPerSecond(
        input->sourcePixelDimensions.width, input->sourcePixelDimensions.height, input->sourceFrameDuration);
    // One decimal place: 12.34 megabits reads "12.3 Mbps", and at level 75 the label becomes "High
    // (12.3 Mbps)" before translation.
    const QString rate = QString::asprintf("%.1f Mbps", double(megabits));
    switch (record->videoQualityChoice()) {
    case ExportVideoQualityChoice::automatic:
        m_qualityLevelLabel.setText(QString());
        break;
    case ExportVideoQualityChoice::level:
        m_qualityLevelLabel.setText(qualityWord(record->videoQualityLevel()) + QStringLiteral(" (") + rate +
                                    QStringLiteral(")"));
        break;
    case ExportVideoQualityChoice::bitRate:
        m_qualityLevelLabel.setText(rate);
        break;
    }
}

QString ExportPanelQualityHandler::qualityWord(qint64 level)
{
    // Each limit belongs to the word above it: 24 is "Least", 25 is "Low", 50 is "Med", 75 is
    // "High". Negative levels also give "Least", and 100 or more gives "Best".
    if (level < 25)
        return platform::localized("Least");
    if (level < 50)
        return platform::localized("Low");
    if (level < 75)
        return platform::localized("Med");
    if (level < 100)
        return platform::localized("High");
    return platform::localized("Best");
}
