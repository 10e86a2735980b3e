#pragma once

#include "export/panels/ExportServicePanel.h"

#include <memory>

namespace Ui {
class ExportPanelVimeo;
}

// "Vimeo": a movie prepared for the service (see ExportServicePanel).
//
// Threads: main thread only.
class ExportPanelVimeo : public ExportServicePanel {
    Q_OBJECT
public:
    ExportPanelVimeo();
    ~ExportPanelVimeo() override;

    QString title() const override;

protected:
    void loadView() override;

private:
    std::unique_ptr<Ui::ExportPanelVimeo> m_ui;
};
