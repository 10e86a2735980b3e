// Renders the viewing window and its sheets to PNG files for a look by eye; runs only when
// QMO_SCREENSHOT_DIR names the folder to write them to (tools/screenshots.sh).
#include "app/ApplicationMenu.h"
#include "app/viewing/ProgressPanel.h"
#include "app/viewing/TranscodingSession.h"
#include "app/viewing/ViewingWindowController.h"
#include "platform/media/AssetExportSession.h"
#include "platform/ui/AlertPanel.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/Player.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestMovie.h"

#include <QDir>
#include <QLayout>
#include <QMediaPlayer>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace apptest;
using namespace platform;

namespace {

template <typename T>
T* visibleWidget()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible())
            return typed;
    return nullptr;
}

bool save(QWidget* widget, const QString& folder, const QString& name)
{
    return widget && widget->grab().save(QDir(folder).filePath(name + ".png"));
}

// What the screen shows of the window (a display server's copy holds native child windows too; the
// offscreen platform has none, and the window draws itself).
bool saveFromScreen(QWidget* window, const QString& folder, const QString& name)
{
    QScreen* screen = window->screen();
    const QPixmap shown = screen ? screen->grabWindow(window->winId()) : QPixmap();
    if (shown.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return save(window, folder, name);
    return shown.save(QDir(folder).filePath(name + ".png"));
}

bool isAllBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 16)
                return false;
    return true;
}

TEST(Screenshots, ViewingWindowAndItsSheets)
{
    const QString folder = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    QTemporaryDir movies;
    const QString movie = movies.filePath("Quillmote Orvanta.mov");
    ASSERT_TRUE(qmotest::makeTestMovie(movie, {1280, 720}, 20, {2}));
    ViewingWindowController controller;
    // The menu bar the application gives it: its own menu, then File.
    auto* menuBar = new QMenuBar(controller.window());
    new ApplicationMenu(menuBar, {}, false);
    menuBar->addMenu(controller.fileMenu());
    controller.window()->layout()->setMenuBar(menuBar);
    controller.configure(QUrl::fromLocalFile(movie), SessionConfiguration{});
    controller.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    ASSERT_TRUE(waitUntil([&] { return !controller.player()->presentationSize().isEmpty(); }));
    // A picture on screen: played a moment, then paused. The picture is drawn by a window of its own,
    // which only the screen's copy holds.
    controller.player()->play();
    ASSERT_TRUE(waitUntil([&] { return controller.player()->mediaPlayer()->position() > 500; }));
    controller.player()->pause();
    QApplication::processEvents();
    EXPECT_TRUE(saveFromScreen(controller.window(), folder, "ViewingWindowController"));
    controller.fileMenu()->popup(controller.window()->mapToGlobal(QPoint(0, menuBar->height())));
    ASSERT_TRUE(waitUntil([&] { return controller.fileMenu()->isVisible(); }));
    EXPECT_TRUE(save(controller.fileMenu(), folder, "ViewingWindowFileMenu"));
    controller.fileMenu()->hide();

    controller.window()->close(); // asks what to do with the recording
    ASSERT_TRUE(waitUntil([] { return visibleWidget<AlertPanel>() != nullptr; }));
    EXPECT_TRUE(save(visibleWidget<AlertPanel>(), folder, "UnsavedCloseAlert"));
    visibleWidget<AlertPanel>()->reject();

    ErrorPresenter::standard().presentError(
        Error("Example", 1,
              {{LocalizedDescriptionKey, "The movie \u201cHoliday.mp4\u201d could not be written."},
               {LocalizedFailureReasonErrorKey, "No space left on device."},
               {LocalizedRecoverySuggestionErrorKey,
                "Check that there is enough space on the disk, then try again."}}),
        controller.window());
    ASSERT_TRUE(waitUntil([] { return visibleWidget<AlertPanel>() != nullptr; }));
    EXPECT_TRUE(save(visibleWidget<AlertPanel>(), folder, "ErrorSheet"));
    visibleWidget<AlertPanel>()->reject();

    auto saving = TranscodingSession::create(SessionConfiguration{}, QUrl::fromLocalFile(movie),
                                             QUrl::fromLocalFile(movies.filePath(".Holiday.mp4.saving")),
                                             controller.window(), QStringLiteral("Holiday.mp4"));
    ASSERT_TRUE(saving.ok());
    bool done = false;
    saving.value()->run([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return saving.value()->exportSession()->progress() > 0.2f || done; }));
    saving.value()->panel()->update([](ProgressPanel&) {});
    EXPECT_TRUE(save(saving.value()->panel(), folder, "ProgressPanel"));
    saving.value()->panel()->cancel();
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

// A sound-only movie, as a recording without a camera makes: the window still draws its menu bar and
// the player's controls, not black alone.
TEST(Screenshots, ViewingWindowOfSoundOnlyMovie)
{
    const QString folder = qEnvironmentVariable("QMO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QMO_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    QTemporaryDir movies;
    const QString movie = movies.filePath("Sound only.mov");
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                           "sine=duration=2", "-c:a", "aac", movie}),
              0);
    ViewingWindowController controller;
    auto* menuBar = new QMenuBar(controller.window());
    new ApplicationMenu(menuBar, {}, false);
    menuBar->addMenu(controller.fileMenu());
    controller.window()->layout()->setMenuBar(menuBar);
    controller.configure(QUrl::fromLocalFile(movie), SessionConfiguration{});
    controller.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    ASSERT_TRUE(waitUntil([&] { return controller.player()->mediaPlayer()->duration() > 0; }));
    QApplication::processEvents();
    EXPECT_TRUE(saveFromScreen(controller.window(), folder, "ViewingWindowSoundOnly"));
    EXPECT_FALSE(isAllBlack(controller.window()->grab().toImage()));
}

} // namespace
