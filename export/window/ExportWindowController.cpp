/*
 * Runs the export window by joining its two step views, the step model and the save panel. A
 * button press goes to the model, which moves its step and names an action; the controller then
 * shows that step, opens the save panel or ends the window. Ending goes through one call that
 * closes the panel with a return code. The input is handed to both steps, while the strategy is
 * read back from them on demand. The form must be set up before the stacked views and button
 * connections are made, since these use its widgets.
 */
#include "export/window/ExportWindowController.h"

#include "export/panels/ExportSidebarAndSettingsViewController.h"
#include "export/window/ExportInfoViewController.h"
#include "export/window/ExportWindowPalette.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/SavePanelPresenter.h"
#include "ui_ExportInfoViewController.h"
#include "ui_ExportWindowController.h"

#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using platform::ModalResponse;

// The presenter is kept by reference, so it must outlive this controller.
ExportWindowController::ExportWindowController(platform::SavePanelPresenter& savePanels,
                                               EncodeSampleRateQuery sampleRateQuery)
    : m_savePanels(savePanels)
    , m_window(std::make_unique<platform::Panel>())
    , m_ui(std::make_unique<Ui::ExportWindowController>())
    , m_infoViewController(std::make_unique<ExportInfoViewController>())
    , m_settingsViewController(
          std::make_unique<ExportSidebarAndSettingsViewController>(std::move(sampleRateQuery)))
{
    m_ui->setupUi(m_window.get());
    windowDidLoad();
}

// The steps' views go with their controllers, before the window that holds them.
ExportWindowController::~ExportWindowController() = default;

void ExportWindowController::windowDidLoad()
{
    m_window->setPalette(ExportWindowPalette::window());
    m_window->setAutoFillBackground(true);
    QWidget& strip = *m_ui->titlebarView;
    QPalette stripPalette = strip.palette();
    stripPalette.setColor(QPalette::Window, ExportWindowPalette::titlebar());
    strip.setPalette(stripPalette);
    // A plain child widget does not paint its own background, so without this the strip would show
    // the window's colour instead of the darker one.
    strip.setAutoFillBackground(true);

    // The container view owns the stack as its Qt parent; m_tabView only points to it.
    m_tabView = new QStackedWidget(m_ui->tabViewContainerView);
    auto* container = new QVBoxLayout(m_ui->tabViewContainerView);
    container->setContentsMargins(0, 0, 0, 0);
    container->addWidget(m_tabView);
    // The order of these two calls matters: showStep() uses the Step value as the page index, so
    // the info view must be page 0 and the settings view page 1.
    m_tabView->addWidget(m_infoViewController->view());
    m_tabView->addWidget(m_settingsViewController->view());
    m_tabView->setCurrentIndex(int(ExportWindowModel::Step::info));

    connect(m_ui->backButton, &QPushButton::clicked, this, &ExportWindowController::goBack);
    connect(m_ui->nextButton, &QPushButton::clicked, this, &ExportWindowController::goNext);
}

void ExportWindowController::setExportInput(std::optional<ExportInput> input)
{
    m_infoViewController->setExportInputName(input ? std::optional(input->name) : std::nullopt);
    m_settingsViewController->setExportInput(input);
    QLineEdit& title = *m_infoViewController->ui()->titleField;
    // A title that is already there stays, whether typed or taken from an earlier recording: after
    // "A", an input named "B" leaves "A" in the field.
    if (input && title.text().isEmpty())
        title.setText(input->name);
    const auto& asset = input ? input->compositionBundle.composition : nullptr;
    // No input, or an input without a composition, gives no player, and the player view is then
    // handed null.
    m_player = asset ? std::make_unique<platform::Player>(asset->url()) : nullptr;
    m_infoViewController->playerView()->setPlayer(m_player.get());
    // Moved last, because the lines above still read the input.
    m_exportInput = std::move(input);
}

ExportStrategy ExportWindowController::exportStrategy() const
{
    // Nothing is cached, so a call reflects the panel and the metadata as they are at that moment.
    // askForDestination() uses one result for the file name only; whoever ran the window calls
    // again for the strategy to export with.
    const ExportPanelViewController& panel =
        m_settingsViewController->panelAt(m_settingsViewController->selectedRow());
    return {panel.strategyIdentifier(), m_infoViewController->metadata(), panel.settings(),
            ExportWhenDone::nothing()};
}

int ExportWindowController::runModal()
{
    // Qt applies a change of modality only when a window is next shown, so this comes before
    // exec().
    m_window->setWindowModality(Qt::ApplicationModal);
    return m_window->exec();
}

void ExportWindowController::beginSheet(QWidget* parent, std::function<void(int)> completion)
{
    m_window->beginSheet(parent, std::move(completion));
}

void ExportWindowController::goBack()
{
    switch (m_model.goBack()) {
    case ExportWindowModel::Action::cancel:
        end(ModalResponse::Cancel);
        break;
    default:
        // The model has already moved, so its step is the one to show. The only action that gets
        // here is showInfo.
        showStep(m_model.step());
        break;
    }
}

void ExportWindowController::goNext()
{
    switch (m_model.goNext()) {
    case ExportWindowModel::Action::askForDestination:
        askForDestination();
        break;
    default:
        // Only showSettings gets here, again after the model has moved.
        showStep(m_model.step());
        break;
    }
}

void ExportWindowController::showStep(ExportWindowModel::Step step)
{
    m_tabView->setCurrentIndex(int(step));
    // The same button cancels on the first step and goes back on the second, so its title has to
    // follow the step.
    m_ui->backButton->setTitle(ExportWindowModel::backButtonTitle(step));
}

void ExportWindowController::askForDestination()
{
    const ExportStrategy strategy = exportStrategy();
    const QString extension = strategy.exportSettings.fileExtension();
    platform::SavePanel panel;
    panel.setAllowedFileExtension(extension);
    // A missing name counts as an empty one, for which the model proposes "Untitled" with the
    // panel's extension.
    panel.setNameFieldStringValue(
        ExportWindowModel::proposedFileName(strategy.metadata.name.value_or(QString()), extension));
    // The controller may be gone by the time the save panel answers, so the callback holds it
    // through a QPointer and does nothing once that is null.
    m_savePanels.beginSheetModal(panel, m_window.get(),
                                 [self = QPointer(this)](int response, const QUrl& url) {
                                     // A confirmation without a file keeps the window open, as a cancel does.
                                     if (!self || response == ModalResponse::Cancel || url.isEmpty())
                                         return;
                                     // Stored before the window ends, so that the destination can
                                     // be read as soon as runModal() returns or the sheet's
                                     // completion runs.
                                     self->m_destinationURL = url;
                                     self->end(ModalResponse::OK);
                                 });
}

void ExportWindowController::end(int returnCode)
{
    m_window->done(returnCode);
}
