#include "app/ApplicationMain.h"

#include "app/AppDelegate.h"
#include "app/ApplicationServices.h"
#include "app/EngineModule.h"
#include "app/LaunchSteps.h"
#include "app/RunningInstance.h"
#include "app/UnixSignalWatcher.h"
#include "foundation/QuillmoteIdentifiers.h"
#include "platform/core/Bundle.h"
#include "platform/ui/FontConfigurationLoader.h"
#include "platform/ui/GuiPreloader.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int applicationMain(int argc, char* argv[])
{
    LaunchSteps::reached("main");
    if (!hasDisplay()) {
        std::fputs("Quillmote Orvanta needs a display: no DISPLAY or WAYLAND_DISPLAY is set.\n"
                   "Run it on a desktop, or under a virtual display: xvfb-run -a <this program>\n",
                   stderr);
        return 1;
    }
    const platform::FontConfigurationLoader fontConfiguration; // read while the application is made
    QApplication::setOrganizationName(QStringLiteral("Tobrenix"));
    QApplication::setApplicationName(QStringLiteral("Quillmote Orvanta"));
    QApplication::setDesktopFileName(QuillmoteIdentifiers::BundleIdentifier);
    QApplication application(argc, argv);
    const platform::GuiPreloader preloader(fontConfiguration); // what the session window's first paint needs
    LaunchSteps::reached("application object");
    // Closing the last window is a quit request that asks about a recording first.
    QApplication::setQuitOnLastWindowClosed(false);

    RunningInstance instance(platform::Bundle::main().bundlePath());
    if (instance.claim() == RunningInstance::Claim::activatedRunningInstance)
        return 0;
    LaunchSteps::reached("instance claimed");

    EngineModule engine(QDir(platform::Bundle::main().frameworksPath()).filePath(EngineModuleFileName));
    ApplicationServices services([] { QCoreApplication::exit(0); }, engine);
    LaunchSteps::reached("services");
    AppDelegate delegate(services.services());
    LaunchSteps::reached("delegate");
    QObject::connect(&instance, &RunningInstance::activationRequested, &delegate, &AppDelegate::activate);
    UnixSignalWatcher signalWatcher({SIGTERM, SIGINT});
    QObject::connect(&signalWatcher, &UnixSignalWatcher::signalReceived, &delegate,
                     [&delegate](int) { delegate.requestTermination(); });
    // A quit that does not come our way (the session manager's) still runs the will-terminate work once.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    delegate.prepareLaunch();
    // The first window's text would otherwise read the font configuration again, beside the worker.
    fontConfiguration.wait();
    LaunchSteps::reached("font configuration read");
    QApplication::exec();
    return 0;
}
