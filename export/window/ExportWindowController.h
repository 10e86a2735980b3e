#pragma once

#include "export/model/ExportStrategy.h"
#include "export/panels/AvailableEncodeRates.h"
#include "export/panels/ExportInput.h"
#include "export/window/ExportWindowModel.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class ExportInfoViewController;
class ExportSidebarAndSettingsViewController;
namespace platform {
class Panel;
class Player;
class SavePanelPresenter;
} // namespace platform
namespace Ui {
class ExportWindowController;
}

// The export window: the metadata pane first, then the destination sidebar with its settings, then a
// save panel for the destination file. A run ends with code 1 once a file is chosen (destinationURL()
// and exportStrategy() then hold the results) and 0 when the user cancels; either way the window
// leaves the screen. Run it modally (runModal()) or as a sheet on another window (beginSheet()).
//
// Threads: main thread only; the buttons' actions, the save panel's completion and a sheet's completion
// run there.
class ExportWindowController : public QObject {
    Q_OBJECT
public:
    explicit ExportWindowController(platform::SavePanelPresenter& savePanels,
                                    EncodeSampleRateQuery sampleRateQuery = platformEncodeSampleRateQuery());
    ~ExportWindowController() override;

    platform::Panel* window() const { return m_window.get(); }
    Ui::ExportWindowController* ui() const { return m_ui.get(); }
    ExportInfoViewController& infoViewController() const { return *m_infoViewController; }
    ExportSidebarAndSettingsViewController& settingsViewController() const
    {
        return *m_settingsViewController;
    }
    QStackedWidget& tabView() const { return *m_tabView; }
    ExportWindowModel::Step step() const { return m_model.step(); }

    // Hands the recording to both steps as well: its name becomes the title while the title is empty, and
    // the pane plays its movie.
    const std::optional<ExportInput>& exportInput() const { return m_exportInput; }
    void setExportInput(std::optional<ExportInput> input);

    // Built afresh from the selected panel (the first when none is) and the pane's metadata.
    ExportStrategy exportStrategy() const;
    // Set only when the save panel is confirmed with a file.
    const std::optional<QUrl>& destinationURL() const { return m_destinationURL; }

    // Shows the window application-modal and returns its code.
    int runModal();
    void beginSheet(QWidget* parent, std::function<void(int returnCode)> completion);

    void goBack();
    void goNext();

private:
    void windowDidLoad();
    void showStep(ExportWindowModel::Step step);
    void askForDestination();
    void end(int returnCode);

    platform::SavePanelPresenter& m_savePanels;
    ExportWindowModel m_model;
    std::unique_ptr<platform::Panel> m_window;
    std::unique_ptr<Ui::ExportWindowController> m_ui;
    std::unique_ptr<ExportInfoViewController> m_infoViewController;
    std::unique_ptr<ExportSidebarAndSettingsViewController> m_settingsViewController;
    QStackedWidget* m_tabView = nullptr;
    std::unique_ptr<platform::Player> m_player;
    std::optional<ExportInput> m_exportInput;
    std::optional<QUrl> m_destinationURL;
};
