#pragma once

#include "export/panels/AvailableEncodeRates.h"
#include "export/panels/ExportPanelViewController.h"

#include <array>
#include <memory>

class QStackedWidget;
namespace Ui {
class ExportSidebarAndSettingsViewController;
}

// The export window's second step: the sidebar of the six destinations, and beside it the selected
// destination's panel. The panels keep their settings while others are shown. An empty selection
// counts as the first row.
//
// Threads: main thread only.
class ExportSidebarAndSettingsViewController : public platform::ViewController,
                                               public ExportPanelViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds TabSwitchDuration{150};

    explicit ExportSidebarAndSettingsViewController(
        EncodeSampleRateQuery sampleRateQuery = platformEncodeSampleRateQuery());
    ~ExportSidebarAndSettingsViewController() override;

    // In sidebar order: Web & Devices, ProRes, GIF, YouTube, Vimeo, Facebook.
    const std::array<std::unique_ptr<ExportPanelViewController>, 6>& panels() const { return m_panels; }
    ExportPanelViewController& panelAt(int row) const { return *m_panels.at(size_t(row)); }

    const std::optional<ExportInput>& exportInput() const override { return m_exportInput; }
    void setExportInput(std::optional<ExportInput> input) { m_exportInput = std::move(input); }

    // The selected row, 0 when none is selected (or before the view has loaded).
    int selectedRow() const;
    // Shows the panel whose identifier this is; an unknown identifier changes nothing.
    void selectTab(const QString& identifier);
    // The panel on show; null before the view has loaded.
    ExportPanelViewController* shownPanel() const;

    // Null until the view has loaded.
    Ui::ExportSidebarAndSettingsViewController* ui() const { return m_ui.get(); }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    void tableViewSelectionDidChange();

    std::array<std::unique_ptr<ExportPanelViewController>, 6> m_panels;
    std::unique_ptr<Ui::ExportSidebarAndSettingsViewController> m_ui;
    QStackedWidget* m_tabView = nullptr;
    std::optional<ExportInput> m_exportInput;
};
