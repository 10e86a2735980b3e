/*
 * Links the frame-rate popup with the stored frame rate: a pick is written through the view
 * controller's changeSettings(), and updateControls() selects the stored rate. Both apply only to
 * settings that have an AVFoundation record.
 */
#include "export/panels/ExportPanelFrameRateHandler.h"

#include "export/panels/ExportPanelViewController.h"
#include "platform/ui/PopUpButton.h"

ExportPanelFrameRateHandler::ExportPanelFrameRateHandler(ExportPanelViewController& viewController,
                                                         platform::PopUpButton& frameRatePopup)
    : QObject()
    , m_viewController(viewController)
    , m_frameRatePopup(frameRatePopup)
{
    m_frameRatePopup.setAction(this, &ExportPanelFrameRateHandler::frameRateChanged);
}

void ExportPanelFrameRateHandler::frameRateChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    // A missing selection or a tag that is no rate's raw value leaves the settings untouched.
    const auto rate = tag ? fromRawValue<ExportFrameRate>(*tag) : std::nullopt;
    if (!rate)
        return;
    m_viewController.changeSettings([&](ExportSettings& settings) {
        if (auto* record = settings.asAVFoundation())
            record->setFrameRate(*rate);
    });
}

void ExportPanelFrameRateHandler::updateControls()
{
    const ExportSettings settings = m_viewController.settings();
    // Without such a record the popup keeps its present selection.
    if (const auto* record = settings.asAVFoundation())
        m_frameRatePopup.selectItemWithTag(int(rawValue(record->frameRate())));
}
