/*
 * Compares the screen list with Qt's own on the GUI thread, then fetches it from a worker thread
 * and expects the same screens.
 */
#include "platform/ui/ScreenList.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

using namespace platform;

TEST(ScreenList, GivesTheSameScreensOnAndOffTheGuiThread)
{
    const std::vector<ScreenList::Screen> onGuiThread = ScreenList::screens();
    ASSERT_EQ(onGuiThread.size(), static_cast<size_t>(QGuiApplication::screens().size()));
    ASSERT_FALSE(onGuiThread.empty());
    EXPECT_EQ(onGuiThread.front().width, QGuiApplication::primaryScreen()->geometry().width());
    EXPECT_EQ(onGuiThread.front().scaleFactor, QGuiApplication::primaryScreen()->devicePixelRatio());

    std::vector<ScreenList::Screen> offGuiThread;
    std::unique_ptr<QThread> worker(
        QThread::create([&offGuiThread] { offGuiThread = ScreenList::screens(); }));
    worker->start();
    // Events are processed while waiting, so a worker that needs the GUI thread for its answer can
    // get it; a plain wait could block both for good.
    while (!worker->wait(10))
        QCoreApplication::processEvents();
    ASSERT_EQ(offGuiThread.size(), onGuiThread.size());
    EXPECT_EQ(offGuiThread.front().height, onGuiThread.front().height);
}
