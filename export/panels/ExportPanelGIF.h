#pragma once

#include "export/panels/ExportPanelViewController.h"

#include <memory>

namespace Ui {
class ExportPanelGIF;
}

// "GIF": no controls of its own; it carries fixed settings.
//
// Threads: main thread only.
class ExportPanelGIF : public ExportPanelViewController {
    Q_OBJECT
public:
    ExportPanelGIF();
    ~ExportPanelGIF() override;

    static ExportSettingsAVFoundation defaultSettings();
    QString title() const override;

protected:
    void loadView() override;

private:
    std::unique_ptr<Ui::ExportPanelGIF> m_ui;
};
