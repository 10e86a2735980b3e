#pragma once

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "update-installer/ZQUpdateInstallerArguments.h"
#include "update-installer/ZQUpdateInstallerLog.h"
#include "update-installer/ZQUpdateProcessWatch.h"

#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ZQUpdateInstallerWindow;

namespace platform {
class AlertPresenter;
class PrivilegedRunner;
} // namespace platform

// The installer program's flow: check the command line, show the window, wait for the application to
// end, swap the bundles on a background queue, relaunch the application, clean up and exit. Where the
// application's folder is root's alone, the root-owned helper does the swap (ZQUpdatePrivilegedInstall)
// while the window, the log and the error alert stay the installer's; a refused swap is presented and
// nothing is relaunched. When root's part never begins (the authentication refused or cancelled), the
// new version is left in the Downloads folder and shown.
//
// Threads: made and driven on the main thread; the swap runs on the global queue and hands its result
// back to the main queue, where the relaunch, the clean-up and every alert run.
class AppDelegate {
public:
    // What the installer does to the world outside its own folders; tests give their own.
    struct Services {
        std::function<bool(const QString& installedAppPath)> needsAuthorization;
        std::shared_ptr<platform::PrivilegedRunner> privilegedRunner;
        std::function<platform::Status(const QString& bundlePath)> openApplication;
        std::function<platform::Status(const QString& path)> showInFileViewer;
        std::function<void(int status)> exit;
        platform::AlertPresenter* alertPresenter = nullptr;

        static Services standard();
    };

    AppDelegate(QStringList arguments, QMap<QString, QString> environment,
                Services services = Services::standard());
    ~AppDelegate();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // application:willPresentError: the texts an error gets before it is shown.
    static platform::Error completedError(const platform::Error& error);

private:
    void showLaunchedIncorrectly();
    void setUpWindow();
    void waitUntilAppExits();
    void pollForExit();
    void install();
    void installWithAuthorization();
    void didInstall(const std::optional<platform::Error>& error);
    // Root's part never began: the new version goes to the Downloads folder for the user to install.
    void fallBackToDownloads(const platform::Error& error);
    void launchApp();
    void cleanUpAfterInstall(const QString& temporaryPath);
    void removeInstallerItself();
    void presentErrorAndExit(const platform::Error& error);
    void log(const QString& text) { m_log.log(text); }

    const QStringList m_arguments;
    const QMap<QString, QString> m_environment;
    const Services m_services;
    std::optional<ZQUpdateInstallerArguments> m_command;
    ZQUpdateInstallerLog m_log;
    std::unique_ptr<ZQUpdateProcessWatch> m_watch;
    std::unique_ptr<ZQUpdateInstallerWindow> m_window;
    QString m_temporaryPath;
    // The root helper put the update in place and removed the previous version itself.
    bool m_installedWithAuthorization = false;
};
