#pragma once

#include "platform/core/Error.h"
#include "update/ZQUpdateExport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace platform {
class PrivilegedRunner;
}

// Hands a checked, unpacked update to the installer. Without rights: a copy of ZQUpdateInstaller.app
// (from the framework's resources into the cache folder) runs as this user with the pid and three paths.
// With rights: the same installer runs as this user, with its window, log and error alert, and asks
// the fixed root-owned helper (through the privileged runner, once the application has ended) to copy
// the update into a root-owned staging folder beside the installed bundle, check it again there and
// swap it in; the installer then relaunches the application, or presents the refusal. Nothing from a
// user-writable folder runs as root. Without an installed helper no installer starts and the caller
// falls back. A bundle under /usr belongs to the package manager and is never replaced.
//
// Before anything starts, the updater's delegate is asked whether the application may quit now.
// After a successful start the termination work runs (the will-terminate notification) and the
// process ends, unless a test set its own termination.
//
// Threads: main thread only.
class ZQUPDATE_EXPORT ZQUpdateInstallerClient {
public:
    static ZQUpdateInstallerClient& sharedInstance();

    ZQUpdateInstallerClient();
    ~ZQUpdateInstallerClient();
    ZQUpdateInstallerClient(const ZQUpdateInstallerClient&) = delete;
    ZQUpdateInstallerClient& operator=(const ZQUpdateInstallerClient&) = delete;

    // Returns only on failure; on success the process ends (or the termination handler runs).
    bool installUnarchivedApp(const QString& appPath, const QString& downloadPath,
                              const QString& hostBundlePath, const QString& hostName,
                              std::optional<platform::Error>* error);

    bool needsAuthorizationToInstallToURL(const QString& destinationPath, const QString& sourcePath) const;
    bool launchToolToInstallURL(const QString& appPath, const QString& downloadPath,
                                const QString& hostBundlePath, const QString& hostName,
                                std::optional<platform::Error>* error);
    bool launchToolWithAuthorizationToInstallURL(const QString& appPath, const QString& downloadPath,
                                                 const QString& hostBundlePath, const QString& hostName,
                                                 std::optional<platform::Error>* error);
    bool prepareInstallerHelperTool(std::optional<platform::Error>* error);
    void removeInstallerHelperTool();

    // The four arguments after the program's path.
    QStringList installerArguments(const QString& appPath, const QString& downloadPath,
                                   const QString& hostBundlePath) const;
    // HostApplicationName and the session's display, bus and folder variables, nothing else.
    static QMap<QString, QString> installerEnvironment(const QString& hostName);

    QString installerSourcePath() const;
    // The framework's resources: the installer bundle and the relaunch program.
    QString resourcePath() const { return m_resourcePath; }
    std::optional<QString> installerCopyPath() const;

    // The root-owned helper's fixed path, as the build installed it.
    static QString privilegedHelperPath();

    // Tests: the process watched by the installer, the runner of the privileged helper, the framework
    // resources and what happens in place of ending the process.
    void setProcessIdentifier(pid_t pid) { m_pid = pid; }
    void setPrivilegedRunner(std::shared_ptr<platform::PrivilegedRunner> runner)
    {
        m_runner = std::move(runner);
    }
    void setResourcePath(const QString& path) { m_resourcePath = path; }
    void setTerminationHandler(std::function<void()> handler) { m_terminate = std::move(handler); }

private:
    void terminate();

    pid_t m_pid;
    std::shared_ptr<platform::PrivilegedRunner> m_runner;
    QString m_resourcePath;
    std::function<void()> m_terminate;
};
