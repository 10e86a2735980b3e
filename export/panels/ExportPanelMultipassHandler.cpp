/*
 * Links a two-item popup to the multi-pass flag of the panel's settings. A pick goes through
 * changeSettings(), and updateControls() brings the stored flag back to the popup.
 */
#include "export/panels/ExportPanelMultipassHandler.h"

#include "export/panels/ExportPanelViewController.h"
#include "platform/ui/PopUpButton.h"

ExportPanelMultipassHandler::ExportPanelMultipassHandler(ExportPanelViewController& viewController,
                                                         platform::PopUpButton& compressionPopup)
    : QObject()
    , m_viewController(viewController)
    , m_compressionPopup(compressionPopup)
{
    m_compressionPopup.setAction(this, &ExportPanelMultipassHandler::compressionChanged);
}

void ExportPanelMultipassHandler::compressionChanged(platform::PopUpButton& sender)
{
    const auto tag = sender.selectedTag();
    // No selection or a tag other than 0 and 1 leaves the settings as they were.
    if (!tag || (*tag != 0 && *tag != 1))
        return;
    m_viewController.changeSettings([&](ExportSettings& settings) {
        if (auto* record = settings.asAVFoundation())
            record->setMultipass(*tag == 1);
    });
}

void ExportPanelMultipassHandler::updateControls()
{
    // Keep this copy alive while record is used, since the pointer refers into it.
    const ExportSettings settings = m_viewController.settings();
    if (const auto* record = settings.asAVFoundation())
        m_compressionPopup.selectItemWithTag(record->multipass() ? 1 : 0);
}
