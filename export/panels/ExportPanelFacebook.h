#pragma once

#include "export/panels/ExportServicePanel.h"

#include <memory>

namespace Ui {
class ExportPanelFacebook;
}

// "Facebook": a movie prepared for the service (see ExportServicePanel).
//
// Threads: main thread only.
class ExportPanelFacebook : public ExportServicePanel {
    Q_OBJECT
public:
    ExportPanelFacebook();
    ~ExportPanelFacebook() override;

    QString title() const override;

protected:
    void loadView() override;

private:
    std::unique_ptr<Ui::ExportPanelFacebook> m_ui;
};
