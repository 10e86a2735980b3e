#pragma once

#include <QObject>

class ExportPanelViewController;
namespace platform {
class PopUpButton;
}

// The frame-rate popup of a panel; its item tags are frames per second times 100, 0 for automatic.
//
// Threads: main thread only; the action runs there.
class ExportPanelFrameRateHandler : public QObject {
    Q_OBJECT
public:
    ExportPanelFrameRateHandler(ExportPanelViewController& viewController,
                                platform::PopUpButton& frameRatePopup);

    void frameRateChanged(platform::PopUpButton& sender);
    void updateControls();

private:
    ExportPanelViewController& m_viewController;
    platform::PopUpButton& m_frameRatePopup;
};
