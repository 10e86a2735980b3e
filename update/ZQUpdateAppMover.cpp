/*
 * Offers to move the running bundle into an applications folder and carries the move out. The
 * constructor fixes the destination; then the question, the leave to quit, the copy and
 * finishMove() follow one another, with the copy on a background queue when authorization is
 * needed. The completion receives 1 when there is nothing to ask, 0 when the move is declined or
 * quitting is not allowed, and -1 on failure; after a successful move the application is told to
 * terminate instead. The asynchronous steps keep the mover alive through shared_from_this(), so
 * they need an object made by create().
 */
#include "update/ZQUpdateAppMover.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/FolderTree.h"
#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "platform/core/Process.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/Workspace.h"
#include "update/SymlinksAndAliases.h"
#include "update/ZQUpdateAuthorizedCopier.h"
#include "update/ZQUpdateHost.h"
#include "update/ZQUpdaterErrorDomain.h"
#include "update/ui/ZQUpdateAppTermination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <syslog.h>
#include <unistd.h>

#ifndef ZQUPDATE_SYSTEM_APPLICATIONS_FOLDER
// Used when the build sets no folder. It has to stay a string literal, because QStringLiteral
// takes it below.
#define ZQUPDATE_SYSTEM_APPLICATIONS_FOLDER "/opt"
#endif

using platform::Error;
using platform::format;
using platform::localized;
using platform::Status;

// What is kept of one mount table line: where it is mounted, the device or other source behind it,
// and whether the mount's own options contain "ro".
struct ZQUpdateAppMover::Mount {
    QString mountPoint;
    QString source;
    bool readOnly = false;
};

namespace {

// The attributes that mark a file as downloaded from elsewhere.
const char* const QuarantineAttributes[] = {"user.xdg.origin.url", "user.xdg.referrer.url"};

// The message is passed as an argument to "%s", so a percent sign in a path is not read as a
// format.
void systemLog(int priority, const QString& message)
{
    syslog(priority, "%s", message.toUtf8().constData());
}

// The description is the same for every failure; the reason is what finishMove() writes to the
// log.
Error moveError(const QString& reason)
{
    return Error(ZQUpdaterErrorDomain, 0,
                 {{platform::LocalizedDescriptionKey, localized("Could not move to Applications folder.")},
                  {platform::LocalizedFailureReasonErrorKey, reason}});
}

// Doubled or trailing slashes leave no empty parts, and "/" gives an empty list, which
// isPathInside() relies on to let the root hold every path.
QStringList components(const QString& path)
{
    return QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
}

// The path as the file system names it, or the cleaned path when it does not exist.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The mount table's escapes (\040 for a blank, ...).
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // In a\040b the digits 040 are octal for 32, a blank; i then skips the three digits and
        // the loop steps past the backslash. A backslash without three octal digits after it is
        // kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

// Looks one level deep and by name only: applications in subfolders do not count.
bool directlyHoldsApplication(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return false;
    return !QDir(folder)
                .entryList({QStringLiteral("*.app")}, QDir::AllEntries | QDir::NoDotAndDotDot)
                .isEmpty();
}

// The executables of the processes this user may see.
QStringList runningExecutables()
{
    QStringList executables;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Processes are the entries of /proc whose names are numbers; others, such as sys, are
        // passed over.
        bool isProcess = false;
        entry.toInt(&isProcess);
        if (!isProcess)
            continue;
        // The target is empty for a process whose link may not be read or that has ended since the
        // listing, so such processes are left out.
        const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        if (!executable.isEmpty())
            executables.append(executable);
    }
    return executables;
}

Status copyBundle(const QString& source, const QString& destination)
{
    std::error_code error;
    // Links are copied as links, so relative ones inside the bundle lead into the copy. With the
    // error_code argument, file system failures are returned rather than thrown.
    std::filesystem::copy(
        QFile::encodeName(source).toStdString(), QFile::encodeName(destination).toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error)
        return Error::fromErrno(error.value(), QString::fromStdString(error.message()));
    return {};
}

// Clears the download marks and takes write access from group and others (and any set-id bit), below
// and at path.
void prepareCopy(const QString& path)
{
    for (const QString& item : platform::FolderTree::items(path)) {
        const QByteArray name = QFile::encodeName(item);
        for (const char* attribute : QuarantineAttributes)
            lremovexattr(name.constData(), attribute); // most files never had one
        struct stat status {};
        // chmod() follows links and would change the target, so links are left alone. The mask
        // only takes bits away: 0775 becomes 0755, 04755 becomes 0755, and 0644 stays.
        if (lstat(name.constData(), &status) == 0 && !S_ISLNK(status.st_mode))
            chmod(name.constData(), status.st_mode & 0755);
    }
}

// Swaps two existing names in one atomic step, so neither is missing at any moment. Both must lie
// on the same file system.
Status exchange(const QString& a, const QString& b)
{
    if (renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                  RENAME_EXCHANGE) != 0)
        return Error::fromErrno(errno);
    return {};
}

// Fails when something already has the new name, so an item that appeared after the caller's check
// is not overwritten.
Status renameNew(const QString& from, const QString& to)
{
    if (renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                  RENAME_NOREPLACE) != 0)
        return Error::fromErrno(errno);
    return {};
}

} // namespace

ZQUpdateAppMover::Places ZQUpdateAppMover::Places::standard()
{
    // The mount table and block device paths are not set here and keep their initial values.
    Places places;
    places.userApplications = QDir::home().filePath(QStringLiteral("Applications"));
    places.systemApplications = QStringLiteral(ZQUPDATE_SYSTEM_APPLICATIONS_FOLDER);
    places.downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    places.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return places;
}

ZQUpdateAppMover::Services ZQUpdateAppMover::Services::standard()
{
    return {&platform::AlertPresenter::standard(),
            &ZQUpdateAppTermination::standard(),
            &ZQUpdateAuthorizedCopier::standard(),
            platform::UserDefaults::standard(),
            Places::standard(),
            geteuid() == 0};
}

std::shared_ptr<ZQUpdateAppMover> ZQUpdateAppMover::create(const platform::Bundle& bundle, Services services)
{
    return std::shared_ptr<ZQUpdateAppMover>(new ZQUpdateAppMover(bundle, std::move(services)));
}

std::shared_ptr<ZQUpdateAppMover> ZQUpdateAppMover::standardMover()
{
    return create(ZQUpdateHost::host().bundle(), Services::standard());
}

ZQUpdateAppMover::ZQUpdateAppMover(const platform::Bundle& bundle, Services services)
    : m_bundle(bundle)
    , m_services(std::move(services))
{
    computeDestination();
}

void ZQUpdateAppMover::computeDestination()
{
    const Places& places = m_services.places;
    // The user's folder is chosen only if it already holds an application; otherwise the system
    // folder is used.
    m_isInstallingToUserFolder = directlyHoldsApplication(places.userApplications);
    const QString folder = m_isInstallingToUserFolder ? places.userApplications : places.systemApplications;
    // Gives none when the folder does not exist, which leaves m_destinationPath unset and makes
    // performMoveAndQuit() fail. Resolved links also let quitForRunningCopy() compare the
    // destination with the real paths that /proc reports.
    m_preferredInstallLocation = SymlinksAndAliases::stringByResolvingSymlinksAndAliases(folder);
    if (m_preferredInstallLocation)
        m_destinationPath =
            QDir(*m_preferredInstallLocation).filePath(QFileInfo(m_bundle.bundlePath()).fileName());
}

// Asked for the question's wording, for the choice of thread and for the way of copying, so all
// three follow the same rule.
bool ZQUpdateAppMover::needsAuthorization() const
{
    // Only root can leave a copy in the system folder owned by root.
    if (!m_isInstallingToUserFolder && !m_services.runsAsAdministrator)
        return true;
    // A folder that could not be resolved counts as needing authorization too.
    return !m_preferredInstallLocation || !QFileInfo(*m_preferredInstallLocation).isWritable();
}

// Compares whole components: /opt/app2 is not inside /opt/app, though the text begins alike. A
// path counts as inside itself.
bool ZQUpdateAppMover::isPathInside(const QString& path, const QString& folder)
{
    const QStringList inner = components(path);
    const QStringList outer = components(folder);
    // An empty folder has no components and would otherwise match every path, as "/" rightly does.
    // The size test keeps std::equal from reading past the end of inner.
    if (folder.isEmpty() || outer.size() > inner.size())
        return false;
    return std::equal(outer.begin(), outer.end(), inner.begin());
}

bool ZQUpdateAppMover::isInApplicationsFolder() const
{
    // Both sides are resolved before comparing, so a bundle reached through a link is still
    // recognised.
    const QString path = resolved(m_bundle.bundlePath());
    for (const QString& folder : {m_services.places.userApplications, m_services.places.systemApplications})
        if (!folder.isEmpty() && isPathInside(path, resolved(folder)))
            return true;
    // A folder of that name anywhere on the path is enough, for instance
    // /mnt/Applications/Tools/X.app.
    return components(path).contains(QStringLiteral("Applications"));
}

bool ZQUpdateAppMover::isInDownloadsFolder() const
{
    const QString path = resolved(m_bundle.bundlePath());
    for (const QString& folder : m_services.places.downloads)
        if (!folder.isEmpty() && isPathInside(path, resolved(folder)))
            return true;
    // Beyond the configured folders, only the direct parent's name counts: /data/Downloads/X.app
    // matches, /data/Downloads/new/X.app does not.
    return QFileInfo(QFileInfo(path).path()).fileName() == u"Downloads";
}

bool ZQUpdateAppMover::isInDesktopFolder() const
{
    const QString& desktop = m_services.places.desktop;
    return !desktop.isEmpty() && isPathInside(resolved(m_bundle.bundlePath()), resolved(desktop));
}

// Picks the mount with the deepest mount point that contains the bundle; none when the table
// cannot be opened or no line fits.
std::optional<ZQUpdateAppMover::Mount> ZQUpdateAppMover::mountOfBundle() const
{
    QFile table(m_services.places.mountInfo);
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString path = resolved(m_bundle.bundlePath());
    std::optional<Mount> best;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        // In "36 35 7:0 / /mnt/x ro shared:1 - iso9660 /dev/loop0 ro" the mount point is field 4,
        // the options field 5 and the dash field 7, so the source is field 9. The optional fields
        // before the dash vary in number, hence the search for it. A line without a dash, such as
        // the empty last one, gives -1 and is skipped.
        if (fields.size() < 6 || separator < 6 || separator + 2 >= fields.size())
            continue;
        Mount mount{unescapeMountField(fields[4]), unescapeMountField(fields[separator + 2]),
                    fields[5].split(',').contains("ro")};
        // For /mnt/x/X.app the mount at /mnt/x, with two components, beats the root with none. On
        // a tie the later line wins, because a later mount on the same point covers the earlier
        // one.
        if (isPathInside(path, mount.mountPoint) &&
            (!best || components(mount.mountPoint).size() >= components(best->mountPoint).size()))
            best = mount;
    }
    return best;
}

std::optional<QString> ZQUpdateAppMover::mountPointOfPath(const QString& path, const QString& mountInfo)
{
    Places places;
    places.mountInfo = mountInfo;
    Services services;
    services.places = places;
    // This short-lived mover serves only to reach mountOfBundle(); its destination is not used.
    const ZQUpdateAppMover probe(platform::Bundle(path), services);
    if (const std::optional<Mount> mount = probe.mountOfBundle())
        return mount->mountPoint;
    return std::nullopt;
}

std::optional<QString> ZQUpdateAppMover::diskImageVolumePath() const
{
    const std::optional<Mount> mount = mountOfBundle();
    // A disk image is mounted through a loop device, so any other source rules it out.
    if (!mount || !mount->source.startsWith(QStringLiteral("/dev/loop")))
        return std::nullopt;
    // A loop mount that the user can write to is treated as an ordinary folder, not as a disk
    // image.
    if (!mount->readOnly && QFileInfo(mount->mountPoint).isWritable())
        return std::nullopt;
    return mount->mountPoint;
}

std::optional<QString> ZQUpdateAppMover::diskImageFileForVolumePath(const QString& volume) const
{
    const std::optional<Mount> mount = mountOfBundle();
    // The mount is looked up afresh, so a volume other than the one now holding the bundle gives
    // none.
    if (!mount || mount->mountPoint != volume || !mount->source.startsWith(QStringLiteral("/dev/loop")))
        return std::nullopt;
    const QString device = QFileInfo(mount->source).fileName();
    // For /dev/loop0 this reads loop0/loop/backing_file below the block devices folder; the kernel
    // ends the path there with a newline, which is trimmed.
    QFile backing(
        QDir(m_services.places.blockDevices).filePath(device + QStringLiteral("/loop/backing_file")));
    if (!backing.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString image = QFile::decodeName(backing.readAll().trimmed());
    if (image.isEmpty())
        return std::nullopt;
    return image;
}

QString ZQUpdateAppMover::folderName() const
{
    return m_isInstallingToUserFolder ? QStringLiteral("~/Applications") : localized("Applications");
}

// The first match wins, so a downloads folder on the desktop is called the downloads folder. A
// bundle in /home/u/tools yields: folder named "tools".
QString ZQUpdateAppMover::placeWord() const
{
    if (isInDownloadsFolder())
        return QStringLiteral("downloads folder");
    if (isInDesktopFolder())
        return QStringLiteral("Desktop folder");
    return format(QStringLiteral("folder named \"%@\""),
                  QFileInfo(QFileInfo(m_bundle.bundlePath()).path()).fileName());
}

platform::Alert ZQUpdateAppMover::moveQuestion() const
{
    const QString name = m_bundle.name().value_or(QFileInfo(m_bundle.bundlePath()).completeBaseName());
    platform::Alert alert;
    alert.setMessageText(format(localized("%@ is not in the Applications folder."), name));
    QString informative;
    if (const std::optional<QString> volume = diskImageVolumePath()) {
        // When the image file cannot be found, the last part of the mount point is named in its
        // place.
        const QString image = diskImageFileForVolumePath(*volume).value_or(*volume);
        informative = format(localized("%@ is running from inside of the disk image. You should move %@ into "
                                       "your %@ folder and then delete the disk image file (%@)."),
                             name, name, folderName(), QFileInfo(image).fileName());
    } else {
        informative = format(localized("Rather than having %@ clutter up your %@, would you like to move it "
                                       "into your %@ folder right now?"),
                             name, placeWord(), folderName());
    }
    if (needsAuthorization())
        informative += format(QStringLiteral(" %@"),
                              localized("Note that this will require an administrator password."));
    alert.setInformativeText(informative);
    // Has to be the first button: moveToApplicationsFolderIfNecessary() takes return code 0 as
    // consent to the move.
    alert.addButton(localized("Move to Applications Folder"));
    alert.addButton(localized("Do Not Move"));
    alert.setShowsSuppressionButton(true);
    return alert;
}

void ZQUpdateAppMover::moveToApplicationsFolderIfNecessary(Completion completion)
{
    const std::shared_ptr<platform::UserDefaults>& defaults = m_services.defaults;
    const QString version = m_bundle.version().value_or(QString());
    // The suppression is tied to the version in which it was chosen, so another version may ask
    // again.
    if (defaults->string(AlertSuppressionKey) == version || isInApplicationsFolder()) {
        completion(1);
        return;
    }
    const QString parent = QFileInfo(m_bundle.bundlePath()).path();
    // Only the latest parent folder is remembered: starting again from the same folder does not
    // ask, while going from A to B and back to A asks each time.
    if (defaults->string(PreviousParentDirectoryKey) == parent) {
        completion(1);
        return;
    }
    // Stored before the answer is known, so a question left unanswered counts as asked.
    defaults->setValue(PreviousParentDirectoryKey, parent);
    const std::shared_ptr<ZQUpdateAppMover> self = shared_from_this();
    m_services.alerts->beginSheetModalWithSuppression(
        moveQuestion(), nullptr, [self, completion, version](int answer, bool suppressed) {
            if (answer == platform::Alert::returnCode(0)) {
                self->moveToApplicationsFolderWithoutAsking(completion);
                return;
            }
            // Noted only when the move is declined; ticking the box and choosing to move stores
            // nothing.
            if (suppressed)
                self->m_services.defaults->setValue(AlertSuppressionKey, version);
            completion(0);
        });
}

void ZQUpdateAppMover::moveToApplicationsFolderWithoutAsking(Completion completion)
{
    const std::shared_ptr<ZQUpdateAppMover> self = shared_from_this();
    // Leave to quit is obtained before any copying, since a successful move ends the process; a
    // refusal therefore leaves the disk untouched.
    m_services.termination->askToTerminate([self, completion](bool mayTerminate) {
        if (!mayTerminate) {
            systemLog(LOG_INFO,
                      QStringLiteral("INFO -- Not moving because the application may not quit now"));
            completion(0);
            return;
        }
        self->performMoveAndQuit(completion);
    });
}

void ZQUpdateAppMover::performMoveAndQuit(const Completion& completion)
{
    if (!m_destinationPath) {
        systemLog(LOG_ERR, QStringLiteral("ERROR -- No Applications folder to move to"));
        failed(completion);
        return;
    }
    const QString destination = *m_destinationPath;
    // Runs before any copying. When it returns true its alert has taken over, and the completion
    // is not called.
    if (quitForRunningCopy(destination))
        return;
    if (needsAuthorization()) {
        // The password prompt and root's copy take their time: the windows keep painting meanwhile.
        const std::shared_ptr<ZQUpdateAppMover> self = shared_from_this();
        // Only performMove() runs in the background. Its result returns to the main queue, where
        // finishMove() may show an alert or end the application.
        platform::DispatchQueue::global().async([self, destination, completion] {
            const Status moved = self->performMove();
            platform::DispatchQueue::main().async(
                [self, destination, completion, moved] { self->finishMove(destination, moved, completion); });
        });
        return;
    }
    finishMove(destination, performMove(), completion);
}

void ZQUpdateAppMover::finishMove(const QString& destination, const Status& moved,
                                  const Completion& completion)
{
    if (!moved.ok()) {
        systemLog(LOG_ERR, format(QStringLiteral("ERROR -- Could not copy myself to %@ (%@)"), destination,
                                  moved.error().localizedFailureReason()));
        failed(completion);
        return;
    }
    // Terminating comes last because both helper programs wait for this process to end. A failure
    // to start them, or to trash the old copy, is logged but does not stop the quit, as the new
    // copy is already in place.
    setupRelaunchAfterExit(destination);
    moveOldCopyToTrash();
    m_services.termination->terminate();
}

void ZQUpdateAppMover::failed(const Completion& completion) const
{
    platform::Alert alert;
    alert.setMessageText(localized("Could not move to Applications folder."));
    alert.addButton(localized("OK"));
    // The sheet has no answer handler, so the completion is called without waiting for its button.
    m_services.alerts->beginSheetModal(alert, nullptr, nullptr);
    completion(-1);
}

bool ZQUpdateAppMover::quitForRunningCopy(const QString& destination)
{
    // Processes running this same executable are ignored, so the application does not take itself
    // for the other copy.
    const QString own = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QStringList running = runningExecutables();
    const bool copyRuns = std::any_of(running.begin(), running.end(), [&](const QString& executable) {
        return executable != own && isPathInside(executable, destination);
    });
    // A process can outlive its deleted bundle. With nothing at the destination there is no copy
    // to bring forward, and the move goes on.
    if (!copyRuns || !QFileInfo::exists(destination))
        return false;
    const QString name = m_bundle.name().value_or(QFileInfo(m_bundle.bundlePath()).completeBaseName());
    platform::Alert alert;
    alert.setMessageText(
        format(QStringLiteral("A copy of %@ in the Applications folder is already running."), name));
    alert.setInformativeText(
        format(QStringLiteral("If you want to replace the existing copy, first quit it and "
                              "then relaunch this copy. This copy of %@ will now quit."),
               name));
    alert.addButton(localized("Quit"));
    const std::shared_ptr<ZQUpdateAppMover> self = shared_from_this();
    m_services.alerts->beginSheetModal(alert, nullptr, [self, destination](int) {
        // The running copy comes to the front.
        if (const Status opened = platform::Workspace::openApplication(destination); !opened.ok())
            systemLog(LOG_WARNING, format(QStringLiteral("WARNING -- Could not open %@ (%@)"), destination,
                                          opened.error().localizedDescription()));
        self->m_services.termination->terminate();
    });
    return true;
}

// Needs m_destinationPath to be set, which performMoveAndQuit() has checked. It may run off the
// main thread, so it shows no alerts and only returns a Status.
Status ZQUpdateAppMover::performMove()
{
    const QString source = resolved(m_bundle.bundlePath());
    const QString destination = *m_destinationPath;
    // Whatever lies at the destination may be replaced and trashed, so the name must be that of an
    // application bundle.
    if (!destination.endsWith(QStringLiteral(".app")) || source.trimmed().isEmpty())
        return moveError(QStringLiteral("The destination is no application bundle."));
    // Never replace (and so remove) the running bundle, nor a folder that holds it.
    if (isPathInside(source, resolved(destination)) || isPathInside(resolved(destination), source))
        return moveError(QStringLiteral("The destination is the running application itself."));
    return needsAuthorization() ? performAuthorizedMove(destination) : performUnauthorizedMove(destination);
}

Status ZQUpdateAppMover::performAuthorizedMove(const QString& destination)
{
    // The error is passed on as the copier gave it, without the wrapping that moveError() adds.
    const Status copied = m_services.copier->copy(resolved(m_bundle.bundlePath()), destination);
    if (!copied.ok())
        systemLog(LOG_ERR, QStringLiteral("ERROR -- Could not copy myself to /opt with authorization"));
    return copied;
}

// Copies into staging, then either takes a free destination name or swaps with the bundle there
// and trashes that one. The destination thus never shows a half-made copy.
Status ZQUpdateAppMover::performUnauthorizedMove(const QString& destination)
{
    const QString source = resolved(m_bundle.bundlePath());
    // The copy is made in a private folder beside the destination and then swapped into place.
    QTemporaryDir staging(QFileInfo(destination).path() + QStringLiteral("/.moving-XXXXXX"));
    // QTemporaryDir removes its folder when it goes out of scope, so each return below also clears
    // what is left in staging.
    if (!staging.isValid())
        return moveError(staging.errorString());
    const QString fresh = staging.filePath(QFileInfo(destination).fileName());
    if (const Status copied = copyBundle(source, fresh); !copied.ok()) {
        systemLog(LOG_ERR, format(QStringLiteral("ERROR -- Could not copy '%@' to '%@' (%@)"), source,
                                  destination, copied.error().localizedDescription()));
        return moveError(copied.error().localizedDescription());
    }
    // Done while the copy is still in staging, so it reaches its final name with its marks and
    // modes already settled.
    prepareCopy(fresh);
    // exists() follows links and is false for a dangling one. The second test sends that case to
    // the exchange, since renameNew() would fail on the occupied name.
    if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink())
        return renameNew(fresh, destination);
    if (const Status swapped = exchange(fresh, destination); !swapped.ok())
        return moveError(swapped.error().localizedDescription());
    // The old copy now lies in the staging folder, under its own name.
    if (const Status trashed = platform::Workspace::recycle(QUrl::fromLocalFile(fresh)); !trashed.ok()) {
        systemLog(LOG_ERR, format(QStringLiteral("ERROR -- Could not trash '%@':\n%@"), destination,
                                  trashed.error().localizedDescription()));
        // Swapping again puts the old copy back at the destination and the new one in staging,
        // where it is removed, so a failed trashing leaves things as they were.
        if (const Status back = exchange(fresh, destination); !back.ok())
            systemLog(LOG_ERR, format(QStringLiteral("ERROR -- Could not put '%@' back (%@)"), destination,
                                      back.error().localizedDescription()));
        return moveError(trashed.error().localizedDescription());
    }
    return {};
}

void ZQUpdateAppMover::setupRelaunchAfterExit(const QString& destination) const
{
    // The relaunch program of the new copy waits for this process (its parent) to end, then opens it.
    const QString relative = QDir(m_bundle.bundlePath()).relativeFilePath(m_bundle.frameworksPath());
    // The helper's place inside the bundle is carried over: if the frameworks lie in
    // Contents/Frameworks, the launcher is looked for in Contents/Frameworks/Resources of the new
    // copy.
    const QString launcher =
        QDir(destination).filePath(relative + QStringLiteral("/Resources/ZQUpdateLauncher"));
    // ZQUpdateLauncher exits unless it gets three arguments, so the debug one is passed though
    // unused. It compares the process id with its own parent's, so this process must start it
    // directly.
    platform::Process relaunch(launcher, {QString::number(getpid()), destination, QString()});
    if (const Status started = relaunch.launch(); !started.ok())
        systemLog(LOG_ERR, format(QStringLiteral("ERROR -- Could not start the relaunch program %@ (%@)"),
                                  launcher, started.error().localizedDescription()));
}

void ZQUpdateAppMover::moveOldCopyToTrash() const
{
    const std::optional<QString> volume = diskImageVolumePath();
    const std::optional<QString> image = volume ? diskImageFileForVolumePath(*volume) : std::nullopt;
    // Both are needed: without the image file's path there would be nothing to trash after
    // detaching, and the bundle itself is recycled below instead.
    if (volume && image) {
        const std::optional<Mount> mount = mountOfBundle();
        // The clean-up program of the new copy (the old one goes with the image) waits for this process
        // to end, detaches the image and trashes its file; the paths are arguments, never script text.
        const QString relative = QDir(m_bundle.bundlePath()).relativeFilePath(m_bundle.frameworksPath());
        const QString cleaner = QDir(m_destinationPath.value_or(QString()))
                                    .filePath(relative + QStringLiteral("/Resources/ZQUpdateImageCleaner"));
        // The order is the one the cleaner reads: process id, loop device, image file.
        platform::Process detach(cleaner,
                                 {QString::number(getpid()), mount ? mount->source : QString(), *image});
        if (const Status started = detach.launch(); !started.ok())
            systemLog(LOG_WARNING, QStringLiteral("WARNING -- Could not detach the disk image after moving"));
        // The old bundle lies on the image and goes with it, so it is not trashed separately.
        return;
    }
    if (const Status trashed = platform::Workspace::recycle(QUrl::fromLocalFile(m_bundle.bundlePath()));
        !trashed.ok())
        systemLog(
            LOG_WARNING,
            QStringLiteral("WARNING -- Could not delete application after moving it to Applications folder"));
}
