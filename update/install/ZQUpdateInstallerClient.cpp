/*
 * Checks whether an unpacked update may be installed, copies the installer bundle into the cache
 * folder, starts it as a separate process and ends this one. A failed step fills the caller's
 * error and stops the chain. When the installed bundle or its parent folder is not writable, the
 * privileged helper must also be available before anything is copied. The launch step runs the
 * copy, so it needs a successful preparation first. The process id, runner, resource path and
 * termination handler are shared by these steps, and setters can replace them.
 */
#include "update/install/ZQUpdateInstallerClient.h"

#include "logging/ZQLog.h"
#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Process.h"
#include "platform/core/SessionEnvironment.h"
#include "platform/security/PrivilegedRunner.h"
#include "update/ZQUpdater.h"
#include "update/ZQUpdaterDelegate.h"
#include "update/ZQUpdaterErrorDomain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

#ifndef ZQUPDATE_PRIVILEGED_HELPER_PATH
// The default when the build defines no path of its own. It has to stay a string literal, because
// privilegedHelperPath passes it to QStringLiteral.
#define ZQUPDATE_PRIVILEGED_HELPER_PATH "/usr/libexec/tobrenix-update/ZQUpdatePrivilegedHelper"
#endif

namespace {

using platform::Error;
using platform::localized;

const QString InstallerName = QStringLiteral("ZQUpdateInstaller.app");

// The reason goes in as given, while the description is localized. An underlying error is added
// only when there is one, so a reader of the info must expect the key to be absent.
Error installError(const QString& reason, const std::optional<Error>& underlying = std::nullopt)
{
    QVariantMap info{
        {platform::LocalizedDescriptionKey, localized("The application update could not be installed.")},
        {platform::LocalizedFailureReasonErrorKey, reason}};
    if (underlying)
        info.insert(platform::UnderlyingErrorKey, QVariant::fromValue(*underlying));
    return Error(ZQUpdaterErrorDomain, 0, info);
}

// The folder of libTobrenixUpdate.so joined with "Resources".
QString frameworkResourcePath()
{
    // Asks the dynamic loader which file holds this very function, so the resources are found
    // beside the library wherever it is installed. A library at /opt/app/lib/libTobrenixUpdate.so
    // gives /opt/app/lib/Resources, with links in the folder's path resolved. The result is empty
    // when the loader cannot name the file.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&frameworkResourcePath), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath() + QStringLiteral("/Resources");
}

// Copies depth first and stops at the first failure, leaving what was copied so far in place. The
// destination must not exist yet, as both mkdir and QFile::copy refuse an existing one.
bool copyTree(const QString& source, const QString& destination)
{
    const QFileInfo info(source);
    // Links are tested first because isDir follows them: a link to a folder would otherwise be
    // copied as a full folder, and one that leads back up would recurse without end.
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), destination);
    if (!info.isDir())
        return QFile::copy(source, destination);
    if (!QDir().mkdir(destination))
        return false;
    // Hidden and System are needed to list dot files and broken links, which would otherwise be
    // missing from the copy without any failure.
    const QStringList names =
        QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (!copyTree(source + u'/' + name, destination + u'/' + name))
            return false;
    return true;
}

// Without a delegate nobody can object, so the answer is yes.
bool mayQuitNow()
{
    ZQUpdater& updater = ZQUpdater::sharedUpdater();
    ZQUpdaterDelegate* delegate = updater.delegate();
    return !delegate || delegate->updaterMayTerminateApplicationForInstall(updater);
}

} // namespace

ZQUpdateInstallerClient& ZQUpdateInstallerClient::sharedInstance()
{
    static ZQUpdateInstallerClient shared;
    return shared;
}

// The runner starts with the fixed helper path. The process id is taken once here, so the
// installer is told about the process that created this object unless the setter changes it.
ZQUpdateInstallerClient::ZQUpdateInstallerClient()
    : m_pid(getpid())
    , m_runner(std::make_shared<platform::PrivilegedRunner>(privilegedHelperPath()))
    , m_resourcePath(frameworkResourcePath())
{}

ZQUpdateInstallerClient::~ZQUpdateInstallerClient() = default;

QString ZQUpdateInstallerClient::privilegedHelperPath()
{
    return QStringLiteral(ZQUPDATE_PRIVILEGED_HELPER_PATH);
}

QString ZQUpdateInstallerClient::installerSourcePath() const
{
    return m_resourcePath + u'/' + InstallerName;
}

std::optional<QString> ZQUpdateInstallerClient::installerCopyPath() const
{
    const platform::Result<QString> cache = ZQUpdater::sharedUpdater().updateCacheDirectoryFilePath();
    if (!cache)
        return std::nullopt;
    return *cache + u'/' + InstallerName;
}

// The error pointer is written without a null test, so callers must pass a valid one. The two
// refusals come before any file is copied or process started, so they leave nothing to undo.
bool ZQUpdateInstallerClient::installUnarchivedApp(const QString& appPath, const QString& downloadPath,
                                                   const QString& hostBundlePath, const QString& hostName,
                                                   std::optional<Error>* error)
{
    // The slash in the prefix keeps the match to whole folder names: /usr/share/app is refused,
    // while /usrdata/app is not.
    if (hostBundlePath == u"/usr" || hostBundlePath.startsWith(QStringLiteral("/usr/"))) {
        *error = installError(QStringLiteral("The application is managed by the system's package manager."));
        return false;
    }
    if (!mayQuitNow()) {
        *error = installError(QStringLiteral("The application cannot quit now."));
        return false;
    }
    const bool needsAuthorization = needsAuthorizationToInstallToURL(hostBundlePath, appPath);
    ZQLog(5, needsAuthorization ? "ZQUpdate: Installing needs authorization"
                                : "ZQUpdate: Installing needs no authorization");
    // The authorized path prepares, launches and cleans up by itself, while the other path does so
    // here. Either way a failed launch leaves no reason to keep the installer copy, so its removal
    // is attempted.
    if (needsAuthorization) {
        if (!launchToolWithAuthorizationToInstallURL(appPath, downloadPath, hostBundlePath, hostName, error))
            return false;
    } else {
        if (!prepareInstallerHelperTool(error))
            return false;
        if (!launchToolToInstallURL(appPath, downloadPath, hostBundlePath, hostName, error)) {
            removeInstallerHelperTool();
            return false;
        }
    }
    ZQLog(5, "ZQUpdate: installer task launched successfully. Exiting now...");
    // Reached only once the installer has started. The return after it matters when a termination
    // handler is set, since terminate then comes back.
    terminate();
    return true;
}

void ZQUpdateInstallerClient::terminate()
{
    // A handler replaces the whole ending, including the notification.
    if (m_terminate) {
        m_terminate();
        return;
    }
    // Posted before the exit so that observers are told while the process still runs; std::exit
    // does not return.
    platform::NotificationCenter::defaultCenter().post(
        QStringLiteral("NSApplicationWillTerminateNotification"));
    std::exit(0);
}

bool ZQUpdateInstallerClient::needsAuthorizationToInstallToURL(const QString& destinationPath,
                                                               const QString& /*sourcePath*/) const
{
    const QFileInfo destination(destinationPath);
    // Replacing a bundle changes its parent folder as well, so both must be writable. For
    // /opt/Tool.app that means the bundle and /opt. A destination that does not exist counts as
    // not writable and so asks for authorization.
    return !destination.isWritable() || !QFileInfo(destination.absolutePath()).isWritable();
}

// Leaves a fresh copy of the installer in the cache folder. An older copy is removed rather than
// reused, so the installer that runs comes from the current resources.
bool ZQUpdateInstallerClient::prepareInstallerHelperTool(std::optional<Error>* error)
{
    const platform::Result<QString> cache = ZQUpdater::sharedUpdater().updateCacheDirectoryFilePath();
    if (!cache) {
        *error = installError(
            QStringLiteral("The folder to contain the installer tool could not be created."), cache.error());
        return false;
    }
    const QString copy = *cache + u'/' + InstallerName;
    // exists follows links and is false for a broken one, so the link test is needed to notice a
    // dangling link that would block the copy.
    if (QFileInfo(copy).exists() || QFileInfo(copy).isSymLink()) {
        // A link is removed as a link; only a real folder is emptied recursively.
        const bool removed =
            QFileInfo(copy).isSymLink() ? QFile::remove(copy) : QDir(copy).removeRecursively();
        if (!removed) {
            *error = installError(QStringLiteral("A pre-existing installer tool could not be removed."));
            return false;
        }
    }
    if (!copyTree(installerSourcePath(), copy)) {
        *error = installError(
            QStringLiteral("The installer tool could not be copied into its temporary location."));
        return false;
    }
    if (!QFileInfo::exists(copy)) {
        *error = installError(QStringLiteral("The copied installer tool does not exist where it should."));
        return false;
    }
    return true;
}

// Best effort: a copy that cannot be removed is logged and not reported, so the error of the
// failed launch stays the one the caller sees.
void ZQUpdateInstallerClient::removeInstallerHelperTool()
{
    const std::optional<QString> copy = installerCopyPath();
    if (copy && QFileInfo::exists(*copy) && !QDir(*copy).removeRecursively())
        ZQLog(1, "The installer helper tool could not be removed. %s", qUtf8Printable(*copy));
}

QStringList ZQUpdateInstallerClient::installerArguments(const QString& appPath, const QString& downloadPath,
                                                        const QString& hostBundlePath) const
{
    // The installer takes these by position. The host bundle comes before the download here,
    // unlike in the parameter list, so a change of order must be made on both sides.
    return {QString::number(m_pid), appPath, hostBundlePath, downloadPath};
}

QMap<QString, QString> ZQUpdateInstallerClient::installerEnvironment(const QString& hostName)
{
    // The installer relaunches the application, which must find the user's session as it was.
    QMap<QString, QString> environment = platform::SessionEnvironment::current();
    // Inserted last, so it replaces a variable of the same name from the session.
    environment.insert(QStringLiteral("HostApplicationName"), hostName);
    return environment;
}

bool ZQUpdateInstallerClient::launchToolToInstallURL(const QString& appPath, const QString& downloadPath,
                                                     const QString& hostBundlePath, const QString& hostName,
                                                     std::optional<Error>* error)
{
    const std::optional<QString> copy = installerCopyPath();
    const QStringList arguments = installerArguments(appPath, downloadPath, hostBundlePath);
    // Runs the program inside the cached copy, not the one in the resources;
    // prepareInstallerHelperTool must have succeeded before.
    platform::Process installer(
        copy.value_or(QString()) + QStringLiteral("/Contents/MacOS/ZQUpdateInstaller"), arguments);
    installer.setEnvironment(installerEnvironment(hostName));
    ZQLog(5, "ZQUpdate: Launching installer %s", qUtf8Printable(arguments.join(u' ')));
    const platform::Status launched = installer.launch();
    // Success means that the process was started, not that the update was installed; nothing here
    // waits for the installer.
    if (launched)
        return true;
    ZQLog(1, "ZQUpdate: Installer task failed to launch. %s",
          qUtf8Printable(launched.error().localizedDescription()));
    *error = Error(
        platform::CocoaErrorDomain, 0,
        {{platform::LocalizedDescriptionKey,
          localized("The update could not be installed because the updater tool could not be launched.")},
         {platform::LocalizedFailureReasonErrorKey, launched.error().localizedDescription()}});
    return false;
}

bool ZQUpdateInstallerClient::launchToolWithAuthorizationToInstallURL(const QString& appPath,
                                                                      const QString& downloadPath,
                                                                      const QString& hostBundlePath,
                                                                      const QString& hostName,
                                                                      std::optional<Error>* error)
{
    // Checked before the copy is made, so a missing helper ends the attempt with nothing to clean
    // up. The cause travels along as the underlying error.
    if (const platform::Status available = m_runner->checkAvailable(); !available) {
        ZQLog(1, "ZQUpdate: AuthInstall: no privileged helper: %s",
              qUtf8Printable(available.error().localizedFailureReason()));
        *error = installError(QStringLiteral("Couldn't get authorization to launch the installer tool."),
                              available.error());
        return false;
    }
    // The installer, as this user, asks for the rights once the application has ended, and shows how
    // the root part went.
    ZQLog(5, "ZQUpdate: AuthInstall: the installer will ask %s to install with privileges",
          qUtf8Printable(m_runner->helperPath()));
    if (!prepareInstallerHelperTool(error))
        return false;
    // This is the same launch as without authorization: no privileges are requested here.
    if (!launchToolToInstallURL(appPath, downloadPath, hostBundlePath, hostName, error)) {
        removeInstallerHelperTool();
        return false;
    }
    return true;
}
