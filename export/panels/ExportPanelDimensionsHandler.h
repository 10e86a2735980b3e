#pragma once

#include "export/panels/ExportDimensionsPopoverRunner.h"

#include <QObject>

class ExportPanelViewController;
namespace platform {
class PopUpButton;
}

// The export-size popup of a panel. Its item tags are those of ExportDimensionsChoice: fixed sizes and
// percentages store their size; tag 0 opens the custom-size popover, whose size is stored when it differs
// from the source's; tag -1 shows a stored custom size that no fixed item matches.
//
// Threads: main thread only; the action and the popover's completion run there.
class ExportPanelDimensionsHandler : public QObject {
    Q_OBJECT
public:
    ExportPanelDimensionsHandler(ExportPanelViewController& viewController,
                                 platform::PopUpButton& dimensionsPopup);

    void dimensionsChanged(platform::PopUpButton& sender);
    void updateControls();

    ExportDimensionsPopoverRunner& dimensionsPopoverRunner() { return m_dimensionsPopoverRunner; }

private:
    void runCustomSizePopover(platform::PopUpButton& sender);

    ExportDimensionsPopoverRunner m_dimensionsPopoverRunner;
    ExportPanelViewController& m_viewController;
    platform::PopUpButton& m_dimensionsPopup;
};
