/*
 * Builds the temporary folder level by level below the user's cache folder and checks each level
 * before going on to the next. path() makes the owner's folder and then tmp inside it, and
 * subfolder() starts from path(), so a refusal higher up stops everything below.
 * ensurePrivateFolder() does the making and checking for all of them.
 */
#include "platform/core/TemporaryDirectory.h"

#include "platform/core/Bundle.h"
#include "platform/core/Format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Error refused(const QString& folder, const char* why)
{
    return Error(PosixErrorDomain, EPERM,
                 {{LocalizedDescriptionKey,
                   format(QStringLiteral("The folder \u201c%@\u201d is not private."), folder)},
                  {LocalizedFailureReasonErrorKey, QString::fromUtf8(why)},
                  {FilePathErrorKey, folder}});
}

QString owningName()
{
    if (const std::optional<QString> identifier = Bundle::main().bundleIdentifier();
        identifier && !identifier->isEmpty())
        return *identifier;
    const QString name = QCoreApplication::applicationName();
    // The name must not be empty, or the cache folder itself would be taken as the owner's folder.
    return name.isEmpty() ? QStringLiteral("application") : name;
}

} // namespace

Status TemporaryDirectory::ensurePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder is no failure here; it goes through the same checks below as a new one.
    // The umask can only take bits away from 0700, so a new folder is never open to others.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Error::fromErrno(
            errno, format(QStringLiteral("The folder \u201c%@\u201d could not be made."), folder));
    struct stat info {};
    // lstat looks at the entry itself; stat would follow a symbolic link and report on its target.
    if (::lstat(path.constData(), &info) != 0)
        return Error::fromErrno(
            errno, format(QStringLiteral("The folder \u201c%@\u201d could not be read."), folder));
    if (S_ISLNK(info.st_mode))
        return refused(folder, "It is a symbolic link.");
    if (!S_ISDIR(info.st_mode))
        return refused(folder, "It is not a folder.");
    // The effective user is compared because that is the one mkdir makes folders for.
    if (info.st_uid != ::geteuid())
        return refused(folder, "It belongs to another user.");
    // Any permission bit for group or others is enough to refuse: 0755 leaves 055 under the mask,
    // 0700 leaves 0.
    if ((info.st_mode & 077) != 0)
        return refused(folder, "Other users can open it.");
    return {};
}

Result<QString> TemporaryDirectory::path()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return Error(CocoaErrorDomain, 4,
                     {{LocalizedDescriptionKey, QStringLiteral("There is no cache folder.")}});
    const QString owner = QDir(cache).filePath(owningName());
    if (const Status status = ensurePrivateFolder(owner); !status)
        return status.error();
    const QString folder = QDir(owner).filePath(QStringLiteral("tmp"));
    if (const Status status = ensurePrivateFolder(folder); !status)
        return status.error();
    return folder;
}

Result<QString> TemporaryDirectory::subfolder(const QString& name)
{
    const Result<QString> base = path();
    if (!base)
        return base.error();
    // A slash or a dot name would lead to a folder other than a direct child of the base.
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return refused(name, "It is not a plain folder name.");
    const QString folder = QDir(*base).filePath(name);
    if (const Status status = ensurePrivateFolder(folder); !status)
        return status.error();
    return folder;
}

} // namespace platform
