/*
 * Swaps a newer bundle in for the installed one by way of a staging folder. The path runs from
 * install(), which vets the destination and makes the copy, through checkCopy(), which judges that
 * copy, and back to two renames that exchange the bundles. Once the staging folder exists, one
 * Status carries the outcome, so a failure skips the later steps but still reaches the clean-up
 * and the log. The folder check is passed in by the caller and has to run before anything is
 * written.
 */
#include "update-installer/privileged/ZQUpdatePrivilegedSwap.h"

#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/VersionComparison.h"
#include "platform/security/CodeSignature.h"
#include "update-installer/ZQUpdateAppReplacer.h"
#include "update-installer/ZQUpdateOldAppPath.h"
#include "update-installer/privileged/ZQUpdatePrivilegedCopy.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

using platform::Error;
using platform::format;
using platform::Status;

Error refusal(const QString& reason)
{
    return ZQUpdateAppReplacer::installError(reason);
}

// A staging folder of our own beside the destination, closed to everybody else.
std::optional<QString> makeStagingFolder(const QString& folder)
{
    // mkdtemp() replaces the X's in place, so it needs a writable buffer, which afterwards holds
    // the real name. It makes the folder with mode 0700 and never takes over an existing one.
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.ZQUpdate-staging-XXXXXX"));
    if (!mkdtemp(pattern.data()))
        return std::nullopt;
    return QFile::decodeName(pattern);
}

} // namespace

ZQUpdatePrivilegedSwap::ZQUpdatePrivilegedSwap(Log log, FolderCheck folderCheck)
    : m_log(std::move(log))
    , m_folderCheck(std::move(folderCheck))
{}

// Walks upwards and reports the first folder that fails: for /opt/apps it looks at /opt/apps, /opt
// and then the root.
Status ZQUpdatePrivilegedSwap::checkRootOnlyFolder(const QString& folder)
{
    // Every folder up to the root: one that another user may change could be swapped for a link.
    for (QDir current(folder);; current.cdUp()) {
        // lstat() describes a link itself rather than its target, so a link to a folder fails the
        // S_ISDIR test.
        struct stat status {};
        const QString path = current.absolutePath();
        if (lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return refusal(format(QStringLiteral("%@ is not a folder."), path));
        // Mode 0755 passes, 0775 fails on the group bit and 1777 fails on both, since the sticky
        // bit is not considered.
        if (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)))
            return refusal(format(QStringLiteral("%@ may be written by others than root."), path));
        // Tested last, so that the root folder has been checked too before the walk ends.
        if (current.isRoot())
            return {};
    }
}

Status ZQUpdatePrivilegedSwap::checkCopy(const QString& copyPath, const QString& installedAppPath) const
{
    // Comes first because the identifier and version read further down are the copy's own claims,
    // which mean little until its signature holds.
    const platform::Result<QByteArray> signer = platform::CodeSignature::checkBundle(copyPath);
    if (!signer)
        return refusal(QStringLiteral("The update is not validly signed."));
    if (!platform::CodeSignature::haveSameSigner(installedAppPath, copyPath))
        return refusal(QStringLiteral("The update is not signed by the maker of the installed application."));
    const platform::Bundle installed(installedAppPath);
    const platform::Bundle update(copyPath);
    // An installed bundle without an identifier is refused outright; otherwise two missing
    // identifiers would count as equal.
    if (!installed.bundleIdentifier() || update.bundleIdentifier() != installed.bundleIdentifier())
        return refusal(QStringLiteral("The update is another application."));
    // The updater's own rule, so that whatever it offered as newer is installed here too.
    if (!platform::VersionComparison::isNewer(update.version().value_or(QString()),
                                              installed.version().value_or(QString())))
        return refusal(QStringLiteral("The update is not newer than the installed application."));
    return {};
}

Status ZQUpdatePrivilegedSwap::install(const QString& newAppPath, const QString& installedAppPath) const
{
    const QFileInfo installed(installedAppPath);
    // The canonical path is empty when nothing exists there and differs from the cleaned one when
    // a folder on the way is a link: with /opt/a linking to /opt/b, /opt/a/X.app becomes
    // /opt/b/X.app and is refused.
    if (!installed.isAbsolute() || installed.isSymLink() || !installed.isDir() ||
        installed.canonicalFilePath() != QDir::cleanPath(installedAppPath))
        return refusal(
            format(QStringLiteral("%@ is not an installed application bundle."), installedAppPath));
    if (installedAppPath.startsWith(QStringLiteral("/usr/")))
        return refusal(QStringLiteral("The application belongs to the system's package manager."));
    const QString folder = installed.absolutePath();
    if (const Status folderOk = m_folderCheck(folder); !folderOk)
        return folderOk;
    const std::optional<QString> staging = makeStagingFolder(folder);
    if (!staging)
        return Error::fromErrno(errno, QStringLiteral("The staging folder could not be made."));
    // Takes the installed bundle's file name, whatever the new one is called. Lying beside the
    // destination keeps the copy on the same file system, which rename() needs.
    const QString copy = *staging + u'/' + installed.fileName();
    m_log(format(QStringLiteral("Copying %@ to %@"), newAppPath, copy));
    Status result = ZQUpdatePrivilegedCopy::copyBundle(newAppPath, copy);
    // Judges the copy, so later changes to newAppPath cannot affect what is installed.
    if (result)
        result = checkCopy(copy, installedAppPath);
    if (result) {
        const QString temporary = ZQUpdateOldAppPath::oldAppTemporaryPath(installedAppPath);
        const QByteArray installedName = QFile::encodeName(installedAppPath);
        const QByteArray temporaryName = QFile::encodeName(temporary);
        // rename() cannot replace a folder that has contents, so the installed bundle must give up
        // its name first.
        if (std::rename(installedName.constData(), temporaryName.constData()) != 0) {
            result = Error::fromErrno(errno,
                                      QStringLiteral("The installed application could not be moved aside."));
        } else if (std::rename(QFile::encodeName(copy).constData(), installedName.constData()) != 0) {
            // The error is built before the rename back, which may change errno.
            result = Error::fromErrno(errno, QStringLiteral("The update could not be moved into place."));
            std::rename(temporaryName.constData(), installedName.constData());
        } else {
            m_log(format(QStringLiteral("Installed %@"), installedAppPath));
            QDir(temporary).removeRecursively();
        }
    }
    // Empty after a successful swap; after a failure it still holds whatever was copied.
    QDir(*staging).removeRecursively();
    if (!result)
        m_log(QStringLiteral("The update was not installed: ") + result.error().localizedFailureReason());
    return result;
}
