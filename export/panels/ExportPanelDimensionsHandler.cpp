/*
 * Keeps the export-size popup and the stored dimensions in step. A pick arrives in
 * dimensionsChanged(), which either stores a size at once or opens the popover, whose completion
 * stores one later. updateControls() goes the other way: it selects the item that stands for the
 * stored dimensions, and retitles and reveals the custom item when no fixed size fits.
 */
#include "export/panels/ExportPanelDimensionsHandler.h"

#include "export/model/ExportDimensionsChoice.h"
#include "export/panels/ExportPanelViewController.h"
#include "export/panels/ExportPanelsLogging.h"
#include "platform/ui/PopUpButton.h"

#include <QPointer>
#include <cmath>

namespace {

constexpr int CurrentCustomSizeTag = -1;

// The fixed-size items that select themselves for their stored size; 3840 x 2160 shows as a custom size.
std::optional<int> fixedSizeTag(const IntSize& size)
{
    if (size == IntSize{1280, 720})
        return 720;
    if (size == IntSize{1920, 1080})
        return 1080;
    if (size == IntSize{2560, 1440})
        return 1440;
    return std::nullopt;
}

bool isPercentTag(int tag)
{
    return tag == 25 || tag == 33 || tag == 50 || tag == 66 || tag == 75 || tag == 80 || tag == 100;
}

} // namespace

// The runner is a member and also has this object as its QObject parent. Members are destroyed
// before the QObject base, so the runner has left the child list by the time the base deletes its
// children.
ExportPanelDimensionsHandler::ExportPanelDimensionsHandler(ExportPanelViewController& viewController,
                                                           platform::PopUpButton& dimensionsPopup)
    : QObject()
    , m_dimensionsPopoverRunner(this)
    , m_viewController(viewController)
    , m_dimensionsPopup(dimensionsPopup)
{
    m_dimensionsPopup.setAction(this, &ExportPanelDimensionsHandler::dimensionsChanged);
}

void ExportPanelDimensionsHandler::dimensionsChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    const auto choice = tag ? fromRawValue<ExportDimensionsChoice>(*tag) : std::nullopt;
    // The current-custom item only displays a size that is already stored, so picking it stores
    // nothing.
    if (!choice || *choice == ExportDimensionsChoice::currentCustomSize)
        return;
    if (*choice == ExportDimensionsChoice::customSize) {
        runCustomSizePopover(sender);
        return;
    }
    const std::optional<ExportDimensions> size = exportSize(*choice);
    if (!size)
        return;
    m_viewController.changeSettings([&](ExportSettings& settings) { settings.setDimensions(*size); });
}

void ExportPanelDimensionsHandler::runCustomSizePopover(platform::PopUpButton& sender)
{
    const ExportInput* input = m_viewController.exportInput();
    if (!input) {
        qCWarning(lcExportPanels) << "No custom size without a recording to export";
        return;
    }
    // Copied because the completion runs when the popover closes and should not depend on the
    // input pointer until then.
    const IntSize source = input->sourcePixelDimensions;
    m_dimensionsPopoverRunner.show(sender,
                                   [this, source, alive = QPointer(this)](std::optional<IntSize> size) {
                                       // The guard is tested first, since the members may be used
                                       // only while this handler exists. Closing without a valid
                                       // size, or with the source's own size, leaves the settings
                                       // as they are.
                                       if (!alive || !size || *size == source)
                                           return;
                                       m_viewController.changeSettings([&](ExportSettings& settings) {
                                           settings.setDimensions(ExportDimensions::custom(*size));
                                       });
                                   });
}

void ExportPanelDimensionsHandler::updateControls()
{
    const ExportDimensions dimensions = m_viewController.settings().dimensions();
    const int currentCustomIndex = m_dimensionsPopup.indexOfItemWithTag(CurrentCustomSizeTag);
    // Keeps an outdated custom size out of the menu once another item applies; does nothing in a
    // popup that lacks the item.
    const auto hideCurrentCustom = [&] {
        if (currentCustomIndex != -1)
            m_dimensionsPopup.setItemHidden(currentCustomIndex, true);
    };
    switch (dimensions.kind()) {
    case ExportDimensions::Case::fullSize:
        m_dimensionsPopup.selectItemWithTag(100);
        hideCurrentCustom();
        break;
    case ExportDimensions::Case::scale: {
        hideCurrentCustom();
        // Rounds down to a whole percent: a factor of one third gives 33.3 and selects the item
        // with tag 33. A factor of 0.4 gives 40, which has no item, so the selection stays as it
        // was.
        const int percent = int(std::floor(*dimensions.scaleFactor() * 100.0f));
        if (isPercentTag(percent))
            m_dimensionsPopup.selectItemWithTag(percent);
        break;
    }
    case ExportDimensions::Case::custom: {
        const IntSize size = *dimensions.customSize();
        // A stored 1920 x 1080 selects tag 1080, while 3840 x 2160 has no fixed tag here and
        // appears as the text "3840 x 2160" in the custom item.
        if (const auto tag = fixedSizeTag(size)) {
            hideCurrentCustom();
            m_dimensionsPopup.selectItemWithTag(*tag);
        } else if (currentCustomIndex != -1) {
            m_dimensionsPopup.setItemText(currentCustomIndex, QString::number(size.width) +
                                                                  QStringLiteral(" x ") +
                                                                  QString::number(size.height));
            m_dimensionsPopup.setItemHidden(currentCustomIndex, false);
            m_dimensionsPopup.selectItemAtIndex(currentCustomIndex);
        }
        break;
    }
    }
}
