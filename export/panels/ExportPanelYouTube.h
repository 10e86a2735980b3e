#pragma once

#include "export/panels/ExportServicePanel.h"

#include <memory>

namespace Ui {
class ExportPanelYouTube;
}

// "YouTube": a movie prepared for the service (see ExportServicePanel).
//
// Threads: main thread only.
class ExportPanelYouTube : public ExportServicePanel {
    Q_OBJECT
public:
    ExportPanelYouTube();
    ~ExportPanelYouTube() override;

    QString title() const override;

protected:
    void loadView() override;

private:
    std::unique_ptr<Ui::ExportPanelYouTube> m_ui;
};
