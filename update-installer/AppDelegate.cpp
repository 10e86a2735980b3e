/*
 * Drives one update from the command line to the exit of the process, as a chain of callbacks in
 * which each step starts the next. Polling for the application's end leads to install(), which
 * picks the direct or the authorized swap; didInstall() takes the result of either, and success
 * goes on through launchApp() to the clean-up. The steps share m_command, which has to be filled
 * before they run, and m_temporaryPath and m_installedWithAuthorization, which steer the clean-up.
 * Queued lambdas capture this, so the delegate must outlive the work it has queued. The exit
 * status is 0 after the clean-up and 1 after an alert.
 */
#include "update-installer/AppDelegate.h"

#include "platform/core/Bundle.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/DownloadsFolder.h"
#include "platform/core/Format.h"
#include "platform/security/PrivilegedRunner.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/Workspace.h"
#include "update-installer/ZQUpdateAppReplacer.h"
#include "update-installer/ZQUpdateInstallerWindow.h"
#include "update-installer/ZQUpdateOldAppPath.h"
#include "update-installer/ZQUpdatePrivilegedInstall.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <thread>

#ifndef ZQUPDATE_PRIVILEGED_HELPER_PATH
// Default used when the build defines no path of its own; a replacement must be a string literal
// too, because it is passed to QStringLiteral.
#define ZQUPDATE_PRIVILEGED_HELPER_PATH "/usr/libexec/tobrenix-update/ZQUpdatePrivilegedHelper"
#endif

namespace {

using platform::Error;
using platform::format;

// The end of the application is noticed up to about one interval late.
constexpr std::chrono::seconds PollInterval{1};
constexpr std::chrono::seconds RelaunchDelay{2};

// A bundle without a version gives an empty string, so callers can put the result into log text
// without a check.
QString versionOf(const QString& path)
{
    return platform::Bundle(path).version().value_or(QString());
}

bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links, so without the second test a link to a folder would have the contents
    // of that folder deleted; as it stands only the link goes.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

AppDelegate::Services AppDelegate::Services::standard()
{
    // The runner is shared so that a background job can hold its own reference, while the alert
    // presenter is a borrowed pointer that the delegate does not delete.
    return {ZQUpdatePrivilegedInstall::isNeeded,
            std::make_shared<platform::PrivilegedRunner>(QStringLiteral(ZQUPDATE_PRIVILEGED_HELPER_PATH)),
            platform::Workspace::openApplication,
            [](const QString& path) {
                return platform::Workspace::activateFileViewerSelecting({QUrl::fromLocalFile(path)});
            },
            [](int status) { QCoreApplication::exit(status); },
            &platform::AlertPresenter::standard()};
}

AppDelegate::AppDelegate(QStringList arguments, QMap<QString, QString> environment, Services services)
    : m_arguments(std::move(arguments))
    , m_environment(std::move(environment))
    , m_services(std::move(services))
{}

// Defined here because the header only forward-declares ZQUpdateInstallerWindow, and unique_ptr
// needs the complete type to delete it.
AppDelegate::~AppDelegate() = default;

// Gives the error a description and a suggestion in any case and folds the failure reason into the
// suggestion; domain and code stay as they were.
Error AppDelegate::completedError(const Error& error)
{
    QVariantMap info = error.userInfo();
    if (info.value(platform::LocalizedDescriptionKey).toString().isEmpty())
        info.insert(platform::LocalizedDescriptionKey, QStringLiteral("Whoops. An error occurred."));
    const QString reason = info.value(platform::LocalizedFailureReasonErrorKey).toString();
    const QString suggestion = info.value(platform::LocalizedRecoverySuggestionErrorKey).toString();
    // With the suggestion "Try again." and the reason "Disk full." the text becomes both, parted
    // by a blank line; with the reason alone it is "Disk full."; with neither it is the support
    // line.
    if (suggestion.isEmpty())
        info.insert(platform::LocalizedRecoverySuggestionErrorKey,
                    reason.isEmpty() ? QStringLiteral("Contact Tobrenix support if needed.") : reason);
    else if (!reason.isEmpty())
        info.insert(platform::LocalizedRecoverySuggestionErrorKey,
                    format(QStringLiteral("%@\n\n%@"), suggestion, reason));
    // The reason now stands in the suggestion, so leaving the key in place would carry the same
    // text twice.
    info.remove(platform::LocalizedFailureReasonErrorKey);
    return Error(error.domain(), error.code(), info);
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_command = ZQUpdateInstallerArguments::parse(m_arguments);
    if (!m_command) {
        showLaunchedIncorrectly();
        return;
    }
    // The log is named after the installed application's identifier, so it can only be opened once
    // the arguments are parsed. Without an identifier open() gets an empty string and does
    // nothing, and messages go to syslog alone.
    m_log.open(platform::Bundle(m_command->installedAppPath).bundleIdentifier().value_or(QString()));
    log(m_arguments.join(u'\n'));
    setUpWindow();
    waitUntilAppExits();
}

void AppDelegate::applicationWillTerminate()
{
    m_log.close();
}

// Runs before setUpWindow(), so there is no window to attach the alert to and the parent is null.
void AppDelegate::showLaunchedIncorrectly()
{
    platform::Alert alert;
    alert.setMessageText(QStringLiteral("ZQUpdateInstaller was launched incorrectly."));
    alert.setInformativeText(ZQUpdateInstallerArguments::launchedIncorrectlyText(m_arguments));
    alert.addButton(QStringLiteral("OK"));
    // Nothing can be done with a wrong command line: the program ends once the user has read it.
    m_services.alertPresenter->beginSheetModal(alert, nullptr, [this](int) { m_services.exit(1); });
}

void AppDelegate::setUpWindow()
{
    m_window = std::make_unique<ZQUpdateInstallerWindow>();
    m_window->setApplicationIcon(m_command->installedAppPath);
    // The name is optional: without the variable the window keeps the text it was made with.
    if (m_environment.contains(QStringLiteral("HostApplicationName")))
        m_window->setHostApplicationName(m_environment.value(QStringLiteral("HostApplicationName")));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void AppDelegate::waitUntilAppExits()
{
    log(QStringLiteral("ZQUpdateInstaller waiting for app to exit..."));
    m_watch = std::make_unique<ZQUpdateProcessWatch>(m_command->processIdentifier);
    pollForExit();
}

// Queues itself again instead of blocking, so the window can be painted between two looks. An
// application that ends 2.5 seconds after the first look is noticed at about 3 seconds.
void AppDelegate::pollForExit()
{
    if (!m_watch->hasExited()) {
        platform::DispatchQueue::main().asyncAfter(PollInterval, [this] { pollForExit(); });
        return;
    }
    log(QStringLiteral("ZQUpdateInstaller app exited. Beginning installation"));
    install();
}

void AppDelegate::install()
{
    const ZQUpdateInstallerArguments command = *m_command;
    // Kept in a member because the clean-up needs the same path after the relaunch, long after
    // this method has returned.
    m_temporaryPath = ZQUpdateOldAppPath::oldAppTemporaryPath(command.installedAppPath);
    log(format(QStringLiteral("Old version: %@"), versionOf(command.installedAppPath)));
    log(format(QStringLiteral("New version: %@"), versionOf(command.newAppPath)));
    if (m_services.needsAuthorization(command.installedAppPath)) {
        installWithAuthorization();
        return;
    }
    // The replacer pauses and copies a whole bundle, which would freeze the window on the main
    // thread. The job gets copies of the command and the temporary path, so it does not read those
    // members from another thread.
    platform::DispatchQueue::global().async([this, command, temporaryPath = m_temporaryPath] {
        const ZQUpdateAppReplacer replacer(
            [this](const QString& text) {
                // m_log has no lock of its own, so its lines are written on the main queue only.
                platform::DispatchQueue::main().sync([this, text] { log(text); });
            },
            [](std::chrono::seconds pause) { std::this_thread::sleep_for(pause); });
        const platform::Status replaced =
            replacer.replaceApp(command.installedAppPath, command.newAppPath, temporaryPath);
        // didInstall() reads an empty optional as success.
        const std::optional<Error> error = replaced ? std::nullopt : std::optional<Error>(replaced.error());
        platform::DispatchQueue::main().async([this, error] { didInstall(error); });
    });
}

void AppDelegate::installWithAuthorization()
{
    log(QStringLiteral("ZQUpdateInstaller: Installing needs authorization"));
    // Set before the outcome is known, which does no harm: the flag is read only in the clean-up,
    // and that is reached only after a successful swap and launch.
    m_installedWithAuthorization = true;
    // The password prompt and root's copy take their time; the window keeps painting meanwhile.
    platform::DispatchQueue::global().async(
        [this, command = *m_command, runner = m_services.privilegedRunner] {
            const ZQUpdatePrivilegedInstall privileged(runner, [this](const QString& text) {
                platform::DispatchQueue::main().sync([this, text] { log(text); });
            });
            const ZQUpdatePrivilegedInstall::Ended ended =
                privileged.install(command.newAppPath, command.installedAppPath);
            // Only notAuthorized takes the Downloads route, and it must come with an error because
            // the optional is dereferenced. Other outcomes go to didInstall(), where a missing
            // error means success.
            platform::DispatchQueue::main().async([this, ended] {
                if (ended.outcome == ZQUpdatePrivilegedInstall::Outcome::notAuthorized)
                    fallBackToDownloads(*ended.error);
                else
                    didInstall(ended.error);
            });
        });
}

void AppDelegate::fallBackToDownloads(const Error& error)
{
    log(QStringLiteral("ZQUpdateInstaller: not installed: ") + error.localizedFailureReason());
    // Prefers the short version, then the bundle version, then an empty string: with no short
    // version and a version of "2100", the name passed on is "2100".
    const QString version = platform::Bundle(m_command->newAppPath)
                                .shortVersionString()
                                .value_or(versionOf(m_command->newAppPath));
    const platform::Result<QString> moved =
        platform::DownloadsFolder::moveInto(m_command->newAppPath, version);
    if (!moved) {
        log(QStringLiteral("ZQUpdateInstaller: Fallback to moving the update into Downloads failed: ") +
            moved.error().localizedDescription());
        // The user is shown why the installation failed, not why the move failed; the second error
        // is only logged.
        presentErrorAndExit(error);
        return;
    }
    log(format(QStringLiteral("ZQUpdateInstaller: The new version is in %@"), *moved));
    platform::Alert alert;
    alert.setMessageText(QStringLiteral("The new version is ready for you to install."));
    alert.setInformativeText(
        QStringLiteral("The application could not be installed automatically. Instead, simply quit the "
                       "application and replace the old version with the new one."));
    alert.addButton(QStringLiteral("Show New Version"));
    // The new bundle has left newAppPath by now, so only the archive is still to be removed. A
    // file viewer that fails to open is logged and changes nothing else, and the status is 1
    // because nothing was installed.
    m_services.alertPresenter->beginSheetModal(alert, m_window.get(), [this, shown = *moved](int) {
        if (const platform::Status opened = m_services.showInFileViewer(shown); !opened)
            log(QStringLiteral("ZQUpdateInstaller: could not show the new version: ") +
                opened.error().localizedDescription());
        removeItem(m_command->archivePath);
        m_services.exit(1);
    });
}

void AppDelegate::didInstall(const std::optional<Error>& error)
{
    if (error) {
        log(QStringLiteral("ZQUpdateInstaller: failed with error ") + error->localizedFailureReason());
        presentErrorAndExit(*error);
        return;
    }
    // The delay is a queued call and not a sleep, so the main thread stays free until the launch.
    platform::DispatchQueue::main().asyncAfter(RelaunchDelay, [this] { launchApp(); });
}

void AppDelegate::launchApp()
{
    const QString path = m_command->installedAppPath;
    log(format(QStringLiteral("ZQUpdateInstaller: Launching new app version at path: %@"), path));
    // A failed launch ends before the clean-up, so after a direct swap the previous version is
    // still at the temporary path and the new bundle and the archive also remain.
    if (const platform::Status opened = m_services.openApplication(path); !opened) {
        log(QStringLiteral("ZQUpdateInstaller: failed with error ") + opened.error().localizedDescription());
        presentErrorAndExit(opened.error());
        return;
    }
    cleanUpAfterInstall(m_temporaryPath);
}

void AppDelegate::cleanUpAfterInstall(const QString& temporaryPath)
{
    log(QStringLiteral("ZQUpdateInstaller: Cleaning up"));
    if (m_installedWithAuthorization) {
        // Root has removed the previous version; what is left is this user's own.
        removeItem(m_command->newAppPath);
        removeItem(m_command->archivePath);
        removeInstallerItself();
        return;
    }
    // The new bundle and the archive are deleted only once the previous version is in the trash;
    // if that fails, all three are left on disk.
    if (const platform::Status trashed = platform::Workspace::recycle(QUrl::fromLocalFile(temporaryPath));
        trashed) {
        removeItem(m_command->newAppPath);
        removeItem(m_command->archivePath);
    } else {
        log(QStringLiteral("ZQUpdateInstaller: moving the old version to the trash failed ") +
            trashed.error().localizedFailureReason());
    }
    removeInstallerItself();
}

void AppDelegate::removeInstallerItself()
{
    const QString own = platform::Bundle::main().bundlePath();
    // Only a copy named like the installer is ever removed, never a folder it was started from by mistake.
    const bool removed =
        QFileInfo(own).fileName() == u"ZQUpdateInstaller.app" && QDir(own).removeRecursively();
    if (removed)
        log(format(QStringLiteral("Installer helper tool removed itself from %@"), own));
    else
        log(format(QStringLiteral("The installer helper tool could not remove itself. %@"), own));
    // The status is 0 even when the installer's own copy or the old version could not be removed,
    // since the update itself is in place and launched.
    m_services.exit(0);
}

// Returns at once; the process ends only from the alert's callback, after the user has dismissed
// it.
void AppDelegate::presentErrorAndExit(const Error& error)
{
    platform::Alert alert = platform::ErrorPresenter::alertForError(completedError(error));
    m_services.alertPresenter->beginSheetModal(alert, m_window.get(), [this](int) { m_services.exit(1); });
}
