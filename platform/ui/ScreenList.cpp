/*
 * Reads the size and scale of each screen on the GUI thread, going there through the main queue
 * when called from another one.
 */
#include "platform/ui/ScreenList.h"

#include "platform/core/DispatchQueue.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace platform {

namespace {

std::vector<ScreenList::Screen> screensOnGuiThread()
{
    std::vector<ScreenList::Screen> list;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const double scale = screen->devicePixelRatio();
        list.push_back({geometry.width(), geometry.height(), scale > 0 ? scale : 1.0});
    }
    return list;
}

} // namespace

std::vector<ScreenList::Screen> ScreenList::screens()
{
    QCoreApplication* application = QGuiApplication::instance();
    // A plain QCoreApplication, or none at all, has no screens to list.
    if (!qobject_cast<QGuiApplication*>(application))
        return {};
    if (QThread::currentThread() == application->thread())
        return screensOnGuiThread();
    std::vector<Screen> list;
    // Capturing the local list by reference works because sync() returns only after the block has
    // run.
    DispatchQueue::main().sync([&list] { list = screensOnGuiThread(); });
    return list;
}

} // namespace platform
