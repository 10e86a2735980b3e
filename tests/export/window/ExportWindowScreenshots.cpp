// Renders the export window (both steps and its save panel) and its chrome around its metadata pane to PNG
// files for a look by eye; runs only when QMO_SCREENSHOT_DIR names the folder to write them to
// (tools/screenshots.sh).
#include "export/window/BlackLineSeparator.h"
#include "export/window/ExportInfoViewController.h"
#include "export/window/ExportWindowButton.h"
#include "export/window/ExportWindowContentContainer.h"
#include "export/window/ExportWindowController.h"
#include "export/window/ExportWindowPalette.h"
#include "export/window/ExportWindowTitlebarView.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "platform/ui/SavePanelPresenter.h"
#include "tests/support/MainQueue.h"
#include "tests/support/TestMovie.h"
#include "ui_ExportInfoViewController.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// What the screen shows of the window (the player's picture is a native child window under a display
// server; the offscreen platform has none, and the window draws itself).
bool saveFromScreen(QWidget* window, const QString& folder, const QString& name)
{
    // A window without a screen yields a null pixmap, which takes the same way out as the
    // offscreen platform: the widget tree is rendered through grab() and nothing is read from the
    // display.
    QScreen* screen = window->screen();
    const QPixmap shown = screen ? screen->grabWindow(window->winId()) : QPixmap();
    const QString path = QDir(folder).filePath(name + ".png");
    if (shown.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return window->grab().save(path);
    return shown.save(path);
}

// Each writes to the folder QMO_SCREENSHOT_DIR names, over a four-second 720p movie named Talk.
class Screenshots : public testing::Test {
protected:
    // An unset variable and an empty one read the same and skip the test. A skip or a failed
    // assertion here keeps the test body from running, so the bodies can rely on both the folder
    // and the movie being there. mkpath also succeeds when the folder already exists.
    void SetUp() override
    {
        folder = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
        ASSERT_TRUE(QDir().mkpath(folder));
        movie = movies.filePath("Talk.mov");
        ASSERT_TRUE(qmotest::makeTestMovie(movie, {1280, 720}, 4, {2}));
    }

    QString folder;
    // Removed together with the fixture, which happens after the locals of the test body are gone,
    // so the movie file outlives the player that reads it.
    QTemporaryDir movies;
    QString movie;
};

} // namespace

TEST_F(Screenshots, ExportWindowChromeAndMetadataPane)
{
    // The chrome is put together by hand from its separate widgets here, without the controller;
    // the other test renders the window that the controller builds.
    QWidget window;
    window.setStyle(QStyleFactory::create("Fusion"));
    window.setPalette(ExportWindowPalette::window());
    window.setAutoFillBackground(true);
    window.setWindowTitle("Export");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titlebar = new ExportWindowTitlebarView(&window);
    titlebar->setFixedHeight(38);
    titlebar->setAutoFillBackground(true);
    // The palette is copied, changed and set back, so only the Window role differs. That role is
    // what autoFillBackground paints with.
    QPalette strip = titlebar->palette();
    strip.setColor(QPalette::Window, ExportWindowPalette::titlebar());
    titlebar->setPalette(strip);
    auto* line = new BlackLineSeparator(&window);
    line->setFixedHeight(1);
    auto* content = new ExportWindowContentContainer(&window);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    ExportInfoViewController pane;
    pane.setExportInputName(QString("Talk"));
    contentLayout->addWidget(pane.view());
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 10, 20, 16);
    auto* back = new ExportWindowButton(&window);
    back->setTitle("Cancel");
    back->setFixedSize(100, 30);
    auto* next = new ExportWindowButton(&window);
    next->setTitle("Next");
    next->setFixedSize(100, 30);
    buttons->addWidget(back);
    // The stretch takes up the spare width, which holds Cancel at the left edge and Next at the
    // right.
    buttons->addStretch(1);
    buttons->addWidget(next);
    layout->addWidget(titlebar);
    layout->addWidget(line);
    layout->addWidget(content, 1);
    layout->addLayout(buttons);
    window.resize(760, 640);

    platform::Player player(QUrl::fromLocalFile(movie));
    pane.playerView()->setPlayer(&player);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The picture's size is known only after the movie has loaded; a capture taken earlier could
    // show an empty player.
    ASSERT_TRUE(waitUntil([&] { return !player.presentationSize().isEmpty(); }));
    auto& ui = *pane.ui();
    // Replaces the title that came from the input name, whereas the typed keys below go into the
    // other fields as a user's would.
    ui.titleField->setText("Talk: Part 1");
    QTest::keyClicks(ui.descriptionField, "The first part of the talk");
    QTest::keyClicks(ui.tagsField, "talk, demo");
    player.play();
    // The position is in milliseconds, so this waits until playback is past 1.2 of the movie's 4
    // seconds and the poster is taken from a frame well after the first. Pausing afterwards keeps
    // the picture still for the capture.
    ASSERT_TRUE(waitUntil([&] { return player.mediaPlayer()->position() > 1200; }));
    player.pause();
    ui.posterButton->click();
    // The timestamp field comes into view after the press. Visible alone isn't enough, since a
    // field not yet laid out can have no width and would be missing from the image.
    ASSERT_TRUE(waitUntil(
        [&] { return ui.posterTimestampField->isVisible() && ui.posterTimestampField->width() > 0; }));
    QApplication::processEvents();
    EXPECT_TRUE(saveFromScreen(&window, folder, "ExportWindowChrome-ExportInfoViewController"));

    // A pressed and a disabled button beside a normal one, larger.
    QWidget row;
    row.setPalette(ExportWindowPalette::window());
    row.setAutoFillBackground(true);
    auto* rowLayout = new QHBoxLayout(&row);
    QPixmap image(16, 16);
    image.fill(QColor(230, 230, 230));
    const char* titles[] = {"Normal", "Pressed", "Disabled"};
    // The row owns the buttons; these are plain pointers in the order of the titles, so index 1 is
    // Pressed and index 2 is Disabled.
    std::vector<ExportWindowButton*> made;
    for (const char* title : titles) {
        auto* button = new ExportWindowButton(&row);
        button->setTitle(title);
        button->setImage(image);
        button->setFixedSize(130, 30);
        rowLayout->addWidget(button);
        made.push_back(button);
    }
    // setDown changes only how the button is drawn; no click is sent.
    made[1]->setDown(true);
    made[2]->setEnabled(false);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_TRUE(row.grab().save(QDir(folder).filePath("ExportWindowButton-States.png")));
    // The player is declared after the pane and so is destroyed before it; the view has to let go
    // of it first.
    pane.playerView()->setPlayer(nullptr);
}

TEST_F(Screenshots, ExportWindowStepsAndSavePanel)
{
    ExportWindowController controller(platform::SavePanelPresenter::standard());
    controller.window()->setStyle(QStyleFactory::create("Fusion"));
    ExportInput input;
    input.name = "Talk";
    // 100/3000 of a second is 1/30, so the recording counts as 30 frames a second.
    input.sourceFrameDuration = platform::MediaTime(100, 3000);
    input.sourcePixelDimensions = IntSize{1920, 1080};
    controller.setExportInput(input);
    platform::Player player(QUrl::fromLocalFile(movie));
    // The input above carries no composition, so the pane is given its player by hand.
    controller.infoViewController().playerView()->setPlayer(&player);
    controller.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    ASSERT_TRUE(waitUntil([&] { return !player.presentationSize().isEmpty(); }));
    controller.infoViewController().ui()->titleField->setText("Talk: Part 1");
    QApplication::processEvents();
    EXPECT_TRUE(saveFromScreen(controller.window(), folder, "ExportWindowController-Info"));

    controller.goNext();
    QApplication::processEvents();
    EXPECT_TRUE(saveFromScreen(controller.window(), folder, "ExportWindowController-Settings"));

    // The second goNext leaves the window on its settings and opens the save panel on top of it.
    controller.goNext();
    QFileDialog* dialog = nullptr;
    // The dialog is looked up among the window's children on each poll, because it may not exist
    // yet, or not be visible yet, when goNext returns.
    ASSERT_TRUE(waitUntil([&] {
        dialog = controller.window()->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QApplication::processEvents();
    EXPECT_TRUE(saveFromScreen(dialog, folder, "ExportWindowController-SavePanel"));
    // Dismisses the panel before the controller that asked for it is destroyed at the end of the
    // test.
    dialog->reject();
    // The player goes out of scope before the controller, so it is detached here.
    controller.infoViewController().playerView()->setPlayer(nullptr);
}
