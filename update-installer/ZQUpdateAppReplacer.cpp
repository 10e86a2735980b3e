/*
 * Replaces an installed bundle through plain file system calls, in an order that allows a way
 * back. Nothing on disk changes until checkUpdate() has passed, and the old bundle is only
 * renamed, so a failed copy can be undone by renaming it back. After success the old bundle still
 * lies at the temporary path, and disposing of it is left to the caller. copyTree() calls itself
 * for folders and copyFile() for regular files; their errno-based failures travel up to
 * replaceApp(), which turns them into the form made by installError().
 */
#include "update-installer/ZQUpdateAppReplacer.h"

#include "platform/core/Bundle.h"
#include "platform/core/FolderTree.h"
#include "platform/core/Format.h"
#include "platform/security/CodeSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using platform::Error;
using platform::format;
using platform::Status;

// Reads errno, so it has to be called before anything else can change it.
Status posixFailure(const QString& path)
{
    return Error::fromErrno(errno, format(QStringLiteral("\u201c%@\u201d could not be copied."), path));
}

Status copyFile(const QByteArray& from, const QByteArray& to, mode_t mode)
{
    // copyTree() has seen a regular file here through lstat; O_NOFOLLOW makes the open fail if a
    // link has taken its place since.
    const int input = open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (input < 0)
        return posixFailure(QFile::decodeName(from));
    // O_EXCL turns anything already at the target into an error, so no existing file is written
    // over. The mask keeps the permission bits only: 04755 becomes 0755.
    const int output =
        open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
    if (output < 0) {
        // The failure is built before close(), which may set errno itself.
        const Status failure = posixFailure(QFile::decodeName(to));
        close(input);
        return failure;
    }
    char buffer[65536];
    Status result;
    for (;;) {
        const ssize_t count = read(input, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0 || write(output, buffer, size_t(count)) != count) {
            result = posixFailure(QFile::decodeName(to));
            break;
        }
    }
    // The mode given to open() is cut by the umask, for example 0755 to 0700 under 077, so the
    // exact mode is set again here. Testing result keeps an earlier failure from being replaced.
    if (fchmod(output, mode & 0777) != 0 && result)
        result = posixFailure(QFile::decodeName(to));
    close(input);
    // Some file systems report a failed write only at close(), so its result counts as well.
    if (close(output) != 0 && result)
        result = posixFailure(QFile::decodeName(to));
    return result;
}

// Results are ignored because a file without these marks is the ordinary case. The l variant acts
// on a link itself and not on its target.
void removeMarks(const QByteArray& path)
{
    lremovexattr(path.constData(), "user.xdg.origin.url");
    lremovexattr(path.constData(), "user.xdg.referrer.url");
}

bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    // A path with nothing there counts as removed. A dangling link does not exist() but is still a
    // link, hence the second test.
    return !info.exists() && !info.isSymLink() ? true : QFile::remove(path);
}

QString describe(const Error& error)
{
    return format(QStringLiteral("%@ %@"), error.localizedDescription(), error.localizedFailureReason());
}

} // namespace

ZQUpdateAppReplacer::ZQUpdateAppReplacer(Log log, Pause pause)
    : m_log(std::move(log))
    , m_pause(std::move(pause))
{}

// The reason goes under its own key, from which AppDelegate::completedError() later moves it into
// the alert's suggestion.
Error ZQUpdateAppReplacer::installError(const QString& reason)
{
    return Error(
        ErrorDomain, 0,
        {{platform::LocalizedDescriptionKey, QStringLiteral("Could not install the application update.")},
         {platform::LocalizedFailureReasonErrorKey, reason}});
}

Status ZQUpdateAppReplacer::copyTree(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat status {};
    if (lstat(source.constData(), &status) != 0)
        return posixFailure(from);
    if (S_ISLNK(status.st_mode)) {
        char buffer[4096];
        const ssize_t length = readlink(source.constData(), buffer, sizeof buffer - 1);
        // readlink() writes no terminating zero; the QByteArray built from the length supplies it.
        if (length < 0 || symlink(QByteArray(buffer, length).constData(), target.constData()) != 0)
            return posixFailure(from);
        return {};
    }
    if (S_ISREG(status.st_mode))
        return copyFile(source, target, status.st_mode & 0777);
    if (!S_ISDIR(status.st_mode)) {
        // No call has failed at this point, so errno is set by hand for posixFailure() to report
        // devices, sockets and pipes.
        errno = EINVAL;
        return posixFailure(from);
    }
    // Starts with 0700 so that the entries can be written even if the source folder is read-only,
    // such as 0555. An existing target makes mkdir() fail, so two trees are never merged.
    if (mkdir(target.constData(), 0700) != 0)
        return posixFailure(to);
    // Hidden brings in dot files, and System brings in dangling links and special files, which
    // would otherwise be left out silently.
    const QStringList names =
        QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (const Status copied = copyTree(from + u'/' + name, to + u'/' + name); !copied)
            return copied;
    // Comes after the entries, because a folder without write permission could no longer be
    // filled.
    if (chmod(target.constData(), status.st_mode & 0777) != 0)
        return posixFailure(to);
    return {};
}

void ZQUpdateAppReplacer::releaseFromQuarantine(const QString& path)
{
    for (const QString& item : platform::FolderTree::items(path))
        removeMarks(QFile::encodeName(item));
}

Status ZQUpdateAppReplacer::checkUpdate(const QString& installedPath, const QString& newAppPath)
{
    if (!platform::CodeSignature::checkBundle(newAppPath))
        return installError(format(QStringLiteral("%@ is not validly signed."), newAppPath));
    if (!platform::CodeSignature::haveSameSigner(installedPath, newAppPath))
        return installError(format(
            QStringLiteral("%@ is not signed by the maker of the installed application."), newAppPath));
    // An installed bundle without an identifier is refused outright; otherwise two missing
    // identifiers would compare as equal.
    const std::optional<QString> identifier = platform::Bundle(installedPath).bundleIdentifier();
    if (!identifier || platform::Bundle(newAppPath).bundleIdentifier() != identifier)
        return installError(format(QStringLiteral("%@ is another application."), newAppPath));
    return {};
}

Status ZQUpdateAppReplacer::replaceApp(const QString& installedPath, const QString& newAppPath,
                                       const QString& temporaryPath) const
{
    m_log(format(QStringLiteral("ZQUpdateInstaller: Replacing old app version %@ with %@"), installedPath,
                 newAppPath));
    // The framework checked the update before the hand-over; checking again here is cheap, and nothing
    // has been touched yet.
    if (const Status checked = checkUpdate(installedPath, newAppPath); !checked) {
        m_log(QStringLiteral("ZQUpdateInstaller: the update was refused: ") +
              checked.error().localizedFailureReason());
        return checked;
    }
    // exists() is false for a dangling link, so links are asked for separately. A failed removal
    // is only logged, and the rename below decides whether the swap can go on.
    if (QFileInfo::exists(temporaryPath) || QFileInfo(temporaryPath).isSymLink()) {
        m_log(QStringLiteral("ZQUpdateInstaller: Removing older version in temp location"));
        if (!removeItem(temporaryPath))
            m_log(QStringLiteral("ZQUpdateInstaller: Removing older version in temp location failed ") +
                  Error::fromErrno(errno).localizedDescription());
    }
    m_log(QStringLiteral("ZQUpdateInstaller: Moving old version to temp location"));
    // rename() works only within one file system, so the temporary path has to be on the same one
    // as the installed bundle. If it fails, the installed bundle is still in its place and there
    // is nothing to undo.
    if (std::rename(QFile::encodeName(installedPath).constData(),
                    QFile::encodeName(temporaryPath).constData()) != 0) {
        const Error failure = Error::fromErrno(errno, QStringLiteral("The item could not be moved."));
        const QString message = format(QStringLiteral("Couldn't move %@ to %@. %@"), installedPath,
                                       temporaryPath, describe(failure));
        m_log(QStringLiteral("ZQUpdateInstaller: Moving old version to temp location failed ") + message);
        return installError(message);
    }
    // The wait goes through the callback, so the caller decides how it is spent; AppDelegate
    // sleeps on its background thread.
    m_pause(std::chrono::seconds(2));
    m_log(QStringLiteral("ZQUpdateInstaller: Copying new version to destination"));
    if (const Status copied = copyTree(newAppPath, installedPath); !copied) {
        const QString message = format(QStringLiteral("Couldn't copy %@ to %@. %@"), newAppPath,
                                       installedPath, describe(copied.error()));
        m_log(QStringLiteral("ZQUpdateInstaller: Copying new version to destination failed ") + message);
        // The previous version goes back, so the application stays where the user keeps it.
        if (removeItem(installedPath) && std::rename(QFile::encodeName(temporaryPath).constData(),
                                                     QFile::encodeName(installedPath).constData()) == 0)
            m_log(QStringLiteral("ZQUpdateInstaller: Restored the old version"));
        else
            m_log(QStringLiteral("ZQUpdateInstaller: Restoring the old version failed ") +
                  Error::fromErrno(errno).localizedDescription());
        // Returned whether or not the old version could be put back: the reason names the failed
        // copy, and the outcome of the restore is only in the log.
        return installError(message);
    }
    m_pause(std::chrono::seconds(2));
    m_log(QStringLiteral("ZQUpdateInstaller: Releasing new version from Quarantine"));
    // Works on the installed copy alone and reports no status, so marks that cannot be cleared do
    // not fail the update.
    releaseFromQuarantine(installedPath);
    // The desktop's search index finds the new version by itself; there is no re-index to run.
    return {};
}
