#pragma once

#include <QObject>

class ExportPanelViewController;
namespace platform {
class PopUpButton;
}

// The compression popup of a panel: tag 0 one pass, tag 1 multi-pass.
//
// Threads: main thread only; the action runs there.
class ExportPanelMultipassHandler : public QObject {
    Q_OBJECT
public:
    ExportPanelMultipassHandler(ExportPanelViewController& viewController,
                                platform::PopUpButton& compressionPopup);

    void compressionChanged(platform::PopUpButton& sender);
    void updateControls();

private:
    ExportPanelViewController& m_viewController;
    platform::PopUpButton& m_compressionPopup;
};
