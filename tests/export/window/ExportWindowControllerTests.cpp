/*
 * Drives the export window as a user would, through its title field, its sidebar and its Back and
 * Next steps, and checks what comes out: the code that ends the run, the destination and the
 * export strategy. Most tests start from ShownExportWindow, whose fake save panels record each
 * panel asked for and hold the answer callback, so a test decides when and how the user replies.
 * Order matters: the first goNext only reaches the settings, and it takes another one from there
 * to ask for a file.
 */
#include "export/panels/ExportSidebarAndSettingsViewController.h"
#include "export/window/ExportInfoViewController.h"
#include "export/window/ExportWindowButton.h"
#include "export/window/ExportWindowController.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "tests/export/ExportPanelsTestSupport.h"
#include "tests/support/FakeSavePanels.h"
#include "tests/support/MainQueue.h"
#include "tests/support/TestMovie.h"
#include "ui_ExportInfoViewController.h"
#include "ui_ExportSidebarAndSettingsViewController.h"
#include "ui_ExportWindowController.h"

#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using platform::ModalResponse;
using Step = ExportWindowModel::Step;

namespace {

using qmotest::FakeSavePanels;

// The window on show as a sheet on a parent, over a 1080p recording named Talk.
struct ShownExportWindow {
    // Hands the input over before the sheet begins, so the window already has its recording when
    // it appears. The locale is set for the whole process and stays in force after this object is
    // gone. The completion captures this, so the object has to stay where it was built.
    ShownExportWindow()
        : controller(savePanels, exporttest::fixedEncoderRates)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        controller.setExportInput(exporttest::input1080p());
        parent.resize(900, 700);
        parent.show();
        controller.beginSheet(&parent, [this](int code) { codes.append(code); });
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    }
    void setTitle(const QString& title) { controller.infoViewController().ui()->titleField->setText(title); }
    void selectRow(int row)
    {
        controller.settingsViewController().ui()->sidebarTableView->setCurrentRow(row);
    }
    QString backTitle() const { return controller.ui()->backButton->title(); }

    // Declared ahead of the controller that is built with it. Members are destroyed in reverse
    // order, so the panels and the parent both outlive the controller.
    FakeSavePanels savePanels;
    QWidget parent;
    ExportWindowController controller;
    // One entry for each call of the completion, so comparing the whole list checks the code and
    // that it arrived just once.
    QList<int> codes;
};

} // namespace

// Colons, slashes and NUL characters each become a dash, so "a:b:c" gives "a-b-c.mp4". An empty
// name or one starting with a dot falls back to Untitled; "../x" is such a case, since swapping
// its slash would still leave a leading dot. The extension is appended and not exchanged, which is
// why "Talk.final" keeps its own ending.
TEST(ExportWindowModel, ProposedFileNameKeepsToOneFileInTheChosenFolder)
{
    const struct {
        QString name;
        QString proposed;
    } cases[] = {
        {"Talk: Part 1", "Talk- Part 1.mp4"},
        {"a:b:c", "a-b-c.mp4"},
        {"talks/2026", "talks-2026.mp4"},
        {"../x", "Untitled.mp4"},
        {"..", "Untitled.mp4"},
        {".hidden", "Untitled.mp4"},
        {"", "Untitled.mp4"},
        {QString("a") + QChar(u'\0') + "b", "a-b.mp4"},
        {"Talk.final", "Talk.final.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportWindowModel::proposedFileName(c.name, "mp4"), c.proposed) << c.name.toStdString();
}

TEST(ExportWindowController, BackAndNextWalkTheSteps)
{
    ShownExportWindow shown;
    auto& ui = *shown.controller.ui();
    EXPECT_EQ(shown.backTitle(), "Cancel");
    EXPECT_EQ(shown.controller.tabView().currentIndex(), 0);

    // Each row holds the member function to call and the state expected after it. The third row
    // repeats the first, showing that the settings can be reached again after going back. No row
    // calls goNext from the settings, because that would ask for a file.
    const struct {
        void (ExportWindowController::*press)();
        Step step;
        const char* backTitle;
    } walk[] = {
        {&ExportWindowController::goNext, Step::settings, "Back"},
        {&ExportWindowController::goBack, Step::info, "Cancel"},
        {&ExportWindowController::goNext, Step::settings, "Back"},
    };
    for (const auto& move : walk) {
        (shown.controller.*move.press)();
        EXPECT_EQ(shown.controller.step(), move.step);
        // The numeric value of a step doubles as its tab index, so the enum and the order of the
        // tabs have to change together.
        EXPECT_EQ(shown.controller.tabView().currentIndex(), int(move.step));
        EXPECT_EQ(shown.backTitle(), move.backTitle);
        EXPECT_EQ(ui.nextButton->title(), "Next");
    }
    // Next was used twice, but both times from the first step, so no save panel was asked for and
    // the run is still open.
    EXPECT_TRUE(shown.savePanels.shown.isEmpty());
    EXPECT_TRUE(shown.codes.isEmpty());
    EXPECT_TRUE(shown.controller.window()->isVisible());
}

TEST(ExportWindowController, CancelOnTheFirstStepEndsTheRunWithZero)
{
    ShownExportWindow shown;
    shown.controller.ui()->backButton->click();
    EXPECT_EQ(shown.codes, QList<int>{ModalResponse::Cancel});
    EXPECT_FALSE(shown.controller.window()->isVisible());
    // The destination is empty after a cancel, so a caller can tell from it alone that no file was
    // chosen.
    EXPECT_FALSE(shown.controller.destinationURL());

    // Closing the window from its frame on the second step cancels too.
    ShownExportWindow closed;
    closed.controller.ui()->nextButton->click();
    EXPECT_EQ(closed.controller.step(), Step::settings);
    closed.controller.window()->close();
    EXPECT_EQ(closed.codes, QList<int>{ModalResponse::Cancel});

    // Run modally, the run returns the code and the window closes.
    FakeSavePanels savePanels;
    ExportWindowController modal(savePanels, exporttest::fixedEncoderRates);
    // runModal blocks until the run ends, so Back has to be queued beforehand; the zero timer
    // fires from the event loop that the run itself spins.
    QTimer::singleShot(0, &modal, &ExportWindowController::goBack);
    EXPECT_EQ(modal.runModal(), ModalResponse::Cancel);
    EXPECT_FALSE(modal.window()->isVisible());
}

TEST(ExportWindowController, SavePanelProposesTheTitleWithTheSettingsExtension)
{
    ShownExportWindow shown;
    shown.setTitle("Talk: Part 1");
    shown.controller.goNext();
    shown.controller.goNext(); // Web & Devices, at its defaults
    // The first save panel is still unanswered here. The window stays on its settings, so another
    // panel can be picked and Next used again, which records a second request.
    shown.selectRow(3);        // YouTube
    shown.controller.goNext();
    ASSERT_EQ(shown.savePanels.shown.size(), 2);
    // The colon in the title becomes a dash and the extension follows the settings of the selected
    // panel: mp4 for the first row, mov for row 3.
    EXPECT_EQ(shown.savePanels.shown[0].nameFieldStringValue(), "Talk- Part 1.mp4");
    EXPECT_EQ(shown.savePanels.shown[0].allowedFileExtension(), "mp4");
    EXPECT_EQ(shown.savePanels.shown[1].nameFieldStringValue(), "Talk- Part 1.mov");
    EXPECT_EQ(shown.savePanels.shown[1].allowedFileExtension(), "mov");
}

TEST(ExportWindowController, OnlyAConfirmedFileEndsTheRun)
{
    ShownExportWindow shown;
    shown.controller.goNext();
    const QUrl chosen = QUrl::fromLocalFile("/tmp/Talk.mp4");
    // A cancel, and a confirmation without a file, leave the window on its second step.
    const std::pair<int, QUrl> notChosen[] = {{ModalResponse::Cancel, QUrl()}, {ModalResponse::OK, QUrl()}};
    for (const auto& [response, url] : notChosen) {
        shown.controller.goNext();
        ASSERT_TRUE(shown.savePanels.answer);
        // Emptying the stored callback before running it lets the assertion above prove, on the
        // next pass, that goNext asked for a new panel and did not leave the old answer behind.
        std::exchange(shown.savePanels.answer, nullptr)(response, url);
        EXPECT_FALSE(shown.controller.destinationURL());
        EXPECT_EQ(shown.controller.step(), Step::settings);
        EXPECT_TRUE(shown.controller.window()->isVisible());
        EXPECT_TRUE(shown.codes.isEmpty());
    }
    shown.controller.goNext();
    // Two refused answers and this last request make three panels, so a refusal doesn't stop Next
    // from asking again.
    ASSERT_EQ(shown.savePanels.shown.size(), 3);
    shown.savePanels.answer(ModalResponse::OK, chosen);
    EXPECT_EQ(shown.controller.destinationURL(), chosen);
    EXPECT_EQ(shown.codes, QList<int>{ModalResponse::OK});
    EXPECT_FALSE(shown.controller.window()->isVisible());
}

TEST(ExportWindowController, StrategyComesFromTheSelectedPanelAndThePane)
{
    ShownExportWindow shown;
    shown.setTitle("Talk: Part 1");
    shown.controller.goNext();
    // No selection counts as the first panel.
    shown.controller.settingsViewController().ui()->sidebarTableView->clearSelection();
    EXPECT_EQ(shown.controller.exportStrategy().strategyIdentifier, ExportStrategyIdentifier::WebAndDevices);

    shown.selectRow(5);
    // Sidebar row 5 and panelAt(5) are the same panel, so the edit below lands in the settings
    // that the strategy is about to be built from.
    ExportPanelViewController& facebook = shown.controller.settingsViewController().panelAt(5);
    facebook.changeSettings(
        [](ExportSettings& settings) { settings.asAVFoundation()->setVideoQualityLevel(3); });
    const ExportStrategy strategy = shown.controller.exportStrategy();
    EXPECT_EQ(strategy.strategyIdentifier, ExportStrategyIdentifier::Facebook);
    EXPECT_EQ(strategy.metadata, shown.controller.infoViewController().metadata());
    EXPECT_EQ(strategy.metadata.name, "Talk: Part 1");
    EXPECT_EQ(strategy.whenDone, ExportWhenDone::nothing());
    // Built by hand from the pane's metadata and the panel's settings. Comparing the encoded forms
    // covers the settings too, which the checks above leave out.
    const ExportStrategy expected{ExportStrategyIdentifier::Facebook, strategy.metadata, facebook.settings(),
                                  ExportWhenDone::nothing()};
    EXPECT_EQ(strategy.encoded().value(), expected.encoded().value());
    // Shows that the edit took hold in the panel; together with the equal encodings it means that
    // level 3 reached the strategy.
    EXPECT_EQ(facebook.settings().asAVFoundation()->videoQualityLevel(), 3);
}

TEST(ExportWindowController, TheRecordingGivesTheFirstTitleAndThePanesMovie)
{
    ShownExportWindow shown;
    EXPECT_EQ(shown.controller.exportStrategy().metadata.name, "Talk");
    // With the fixture's input the pane has no player. One appears further down, once an input
    // with a composition is handed over.
    EXPECT_EQ(shown.controller.infoViewController().playerView()->player(), nullptr);
    shown.controller.goNext();
    shown.controller.goNext();
    ASSERT_EQ(shown.savePanels.shown.size(), 1);
    EXPECT_EQ(shown.savePanels.shown[0].nameFieldStringValue(), "Talk.mp4");

    // A title of the user's own stays when the recording is handed over again.
    shown.setTitle("Mine");
    QTemporaryDir movies;
    const QString movie = movies.filePath("Talk.mov");
    ASSERT_TRUE(qmotest::makeTestMovie(movie, {320, 240}, 1, {2}));
    ExportInput input = exporttest::input1080p();
    // The movie file must exist before the asset is handed over, since the player opens it from
    // this path.
    input.compositionBundle.composition = std::make_shared<platform::UrlAsset>(QUrl::fromLocalFile(movie));
    shown.controller.setExportInput(input);
    EXPECT_EQ(shown.controller.exportStrategy().metadata.name, "Mine");
    platform::Player* player = shown.controller.infoViewController().playerView()->player();
    ASSERT_NE(player, nullptr);
    // Media loads asynchronously and the presentation size stays empty until it has, so a size
    // that isn't empty shows that the movie really opened.
    EXPECT_TRUE(waitUntil([&] { return !player->presentationSize().isEmpty(); }));
}
