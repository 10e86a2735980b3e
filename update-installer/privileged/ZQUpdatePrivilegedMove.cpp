/*
 * Moves an application bundle into the Applications folder in two phases: checkRequest judges the
 * request without changing anything, then stageAndPlace copies, checks the copy and renames it
 * into place. The checks before the copy give early refusals, but the user can still change the
 * source afterwards, so the decision rests on the copy inside the closed staging folder. A Status
 * is handed from step to step, and the first failed one skips the rest except the cleanup. move()
 * logs the reason of any failure, whichever phase it came from.
 */
#include "update-installer/privileged/ZQUpdatePrivilegedMove.h"

#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/security/CodeSignature.h"
#include "update-installer/ZQUpdateAppReplacer.h"
#include "update-installer/privileged/ZQUpdatePrivilegedCopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Error;
using platform::format;
using platform::Status;

constexpr qsizetype MaximumPathLength = 4096;

// Every refusal shares one description and differs in its reason, which is the part move() logs.
Error refusal(const QString& reason)
{
    return Error(
        ZQUpdateAppReplacer::ErrorDomain, 0,
        {{platform::LocalizedDescriptionKey, QStringLiteral("Could not move to Applications folder.")},
         {platform::LocalizedFailureReasonErrorKey, reason}});
}

bool isPlainAbsolutePath(const QString& path)
{
    // Comparing with cleanPath() refuses "/opt/../x.app", doubled slashes and a trailing slash, so
    // later comparisons of paths as text are meaningful.
    if (path.isEmpty() || path.size() > MaximumPathLength || !path.startsWith(u'/') || path == u"/" ||
        QDir::cleanPath(path) != path)
        return false;
    return std::none_of(path.begin(), path.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'\x7f'; });
}

bool isInside(const QString& path, const QString& folder)
{
    // Compares whole components, so "/opt/Notes.app2/run" is not inside "/opt/Notes.app" although
    // the text begins alike. A path is inside itself.
    const QStringList inner = path.split(u'/', Qt::SkipEmptyParts);
    const QStringList outer = folder.split(u'/', Qt::SkipEmptyParts);
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// lstat: what is at path itself, never what a link there names.
std::optional<struct stat> itemAt(const QString& path)
{
    struct stat status {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// A staging folder of our own beside the destination, closed to everybody else.
std::optional<QString> makeStagingFolder(const QString& folder)
{
    // mkdtemp() writes the chosen name over the X's in this buffer and makes the folder with mode
    // 0700. It has to be beside the destination because a rename cannot cross file systems.
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.ZQUpdate-moving-XXXXXX"));
    if (!mkdtemp(pattern.data()))
        return std::nullopt;
    return QFile::decodeName(pattern);
}

Status rename2(const QString& from, const QString& to, unsigned flags)
{
    // The flags guard against a destination that changed after it was looked at: RENAME_NOREPLACE
    // fails if something is there by now, RENAME_EXCHANGE fails if nothing is.
    if (renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                  flags) != 0)
        return Error::fromErrno(errno, format(QStringLiteral("%@ could not be put in place."), to));
    return {};
}

} // namespace

std::optional<ZQUpdatePrivilegedMove::Request>
ZQUpdatePrivilegedMove::parseArguments(const QStringList& arguments)
{
    if (arguments.size() != 3 || arguments.at(0) != Option)
        return std::nullopt;
    const Request request{arguments.at(1), arguments.at(2)};
    const QString name = QFileInfo(request.destination).fileName();
    if (!isPlainAbsolutePath(request.source) || !isPlainAbsolutePath(request.destination) ||
        request.source == request.destination || !name.endsWith(QStringLiteral(".app")) || name.size() <= 4 ||
        name.startsWith(u'.'))
        return std::nullopt;
    return request;
}

ZQUpdatePrivilegedMove::ZQUpdatePrivilegedMove(QString applicationsFolder, Log log, FolderCheck folderCheck)
    : m_applicationsFolder(QDir::cleanPath(applicationsFolder))
    , m_log(std::move(log))
    , m_folderCheck(std::move(folderCheck))
{}

QStringList ZQUpdatePrivilegedMove::runningExecutables()
{
    QStringList executables;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only the numeric names in /proc are processes. Those whose exe link cannot be read,
        // kernel threads among them, give an empty target and are left out.
        bool isProcess = false;
        entry.toInt(&isProcess);
        const QString executable =
            isProcess ? QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() : QString();
        if (!executable.isEmpty())
            executables.append(executable);
    }
    return executables;
}

Status ZQUpdatePrivilegedMove::checkRequest(const QString& source, const QString& destination) const
{
    const QString folder = QFileInfo(destination).path();
    // Must be the very folder: a destination in a subfolder of it is refused as well.
    if (folder != m_applicationsFolder)
        return refusal(format(QStringLiteral("%@ is not in %@."), destination, m_applicationsFolder));
    if (const Status folderOk = m_folderCheck(folder); !folderOk)
        return folderOk;
    // Resolved first, so that a source reached through a link is still recognised as the
    // destination. Overlap is refused both ways, since either bundle inside the other would make
    // the copy or the swap act on its own source.
    const QString realSource = QFileInfo(source).canonicalFilePath();
    if (realSource.isEmpty() || isInside(realSource, destination) || isInside(destination, realSource))
        return refusal(QStringLiteral("The destination is the application itself."));
    // Looks at the path itself, so a link to a bundle is refused here, before the copy would fail
    // on it.
    const std::optional<struct stat> sourceItem = itemAt(source);
    if (!sourceItem || !S_ISDIR(sourceItem->st_mode))
        return refusal(format(QStringLiteral("%@ is not an application bundle."), source));
    if (!platform::CodeSignature::checkBundle(source))
        return refusal(QStringLiteral("The application is not validly signed."));
    if (const std::optional<struct stat> existing = itemAt(destination)) {
        if (!S_ISDIR(existing->st_mode))
            return refusal(format(QStringLiteral("%@ is not an application bundle."), destination));
        // Only executables inside the destination matter; the source may be running, as it is when
        // an application moves itself.
        const QStringList running = runningExecutables();
        if (std::any_of(running.begin(), running.end(),
                        [&](const QString& executable) { return isInside(executable, destination); }))
            return refusal(format(QStringLiteral("A copy in %@ is running."), destination));
    }
    return {};
}

Status ZQUpdatePrivilegedMove::checkCopy(const QString& copyPath, const QString& sourcePath)
{
    if (!platform::CodeSignature::checkBundle(copyPath))
        return refusal(QStringLiteral("The copy is not validly signed."));
    if (!platform::CodeSignature::haveSameSigner(sourcePath, copyPath))
        return refusal(QStringLiteral("The copy is not signed by the application's signer."));
    const std::optional<QString> identifier = platform::Bundle(sourcePath).bundleIdentifier();
    // Without the first test, two bundles that both lack an identifier would compare as equal.
    if (!identifier || platform::Bundle(copyPath).bundleIdentifier() != identifier)
        return refusal(QStringLiteral("The copy is another application."));
    return {};
}

Status ZQUpdatePrivilegedMove::checkReplaceable(const QString& copyPath, const QString& destination)
{
    // Compared with root's own checked copy, not with the source its user could swap meanwhile.
    if (!itemAt(destination))
        return {};
    const std::optional<QString> identifier = platform::Bundle(copyPath).bundleIdentifier();
    if (!identifier || platform::Bundle(destination).bundleIdentifier() != identifier)
        return refusal(format(QStringLiteral("%@ is another application."), destination));
    if (!platform::CodeSignature::haveSameSigner(copyPath, destination))
        return refusal(format(QStringLiteral("%@ is not signed by the application's signer."), destination));
    return {};
}

Status ZQUpdatePrivilegedMove::stageAndPlace(const QString& source, const QString& destination) const
{
    const std::optional<QString> staging = makeStagingFolder(QFileInfo(destination).path());
    if (!staging)
        return Error::fromErrno(errno, QStringLiteral("The staging folder could not be made."));
    // The copy already carries its final name, so placing it is a single rename, with no
    // half-filled bundle ever visible at the destination.
    const QString copy = *staging + u'/' + QFileInfo(destination).fileName();
    m_log(format(QStringLiteral("Copying %@ to %@"), source, copy));
    Status result = ZQUpdatePrivilegedCopy::copyBundle(source, copy);
    if (result) {
        // Done before the checks, so that they see the bundle in the state in which it will be
        // placed.
        ZQUpdateAppReplacer::releaseFromQuarantine(copy);
        result = checkCopy(copy, source);
    }
    // Follows checkCopy because the copy is the yardstick here: an installed bundle is compared
    // with it only after its own signature and identifier have passed.
    if (result)
        result = checkReplaceable(copy, destination);
    // With a previous D the two change places at once, so D is never missing; the previous one is then
    // in the staging folder and goes with it.
    if (result)
        result = itemAt(destination) ? rename2(copy, destination, RENAME_EXCHANGE)
                                     : rename2(copy, destination, RENAME_NOREPLACE);
    if (result)
        m_log(format(QStringLiteral("Moved %@ to %@"), source, destination));
    // Reached on success and failure alike once the folder exists. It removes either the replaced
    // bundle or a copy that was not placed; failing to do so is only logged, since the result of
    // the move is already settled.
    if (!QDir(*staging).removeRecursively())
        m_log(format(QStringLiteral("The staging folder %@ could not be removed."), *staging));
    return result;
}

Status ZQUpdatePrivilegedMove::move(const QString& sourceBundle, const QString& destinationBundle) const
{
    Status result = checkRequest(sourceBundle, destinationBundle);
    if (result)
        result = stageAndPlace(sourceBundle, destinationBundle);
    if (!result)
        m_log(QStringLiteral("The application was not moved: ") + result.error().localizedFailureReason());
    return result;
}
