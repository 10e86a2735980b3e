#pragma once

#include "platform/core/Error.h"
#include "update-installer/ZQUpdateInstallerArguments.h"
#include "update-installer/ZQUpdateInstallerLog.h"
#include "update-installer/ZQUpdateProcessWatch.h"

#include <QMap>
#include <QStringList>
#include <memory>
#include <optional>

class ZQUpdateInstallerWindow;

// The installer program's flow: check the command line, show the window, wait for the application to
// end, swap the bundles on a background queue, relaunch the application, clean up and exit.
//
// Threads: made and driven on the main thread; the swap runs on the global queue and hands its result
// back to the main queue, where the relaunch, the clean-up and every alert run.
class AppDelegate {
public:
    AppDelegate(QStringList arguments, QMap<QString, QString> environment);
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
    void didInstall(const std::optional<platform::Error>& error);
    void launchApp();
    void cleanUpAfterInstall(const QString& temporaryPath);
    void removeInstallerItself();
    void presentErrorAndExit(const platform::Error& error);
    void log(const QString& text) { m_log.log(text); }

    const QStringList m_arguments;
    const QMap<QString, QString> m_environment;
    std::optional<ZQUpdateInstallerArguments> m_command;
    ZQUpdateInstallerLog m_log;
    std::unique_ptr<ZQUpdateProcessWatch> m_watch;
    std::unique_ptr<ZQUpdateInstallerWindow> m_window;
    QString m_temporaryPath;
};
