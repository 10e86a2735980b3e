/*
 * Copies a bundle tree entry by entry, working from descriptors of open folders instead of full
 * paths. copyBundle opens the two top folders, copyFolder lists one folder and gives each name to
 * copyEntry, and copyEntry picks the file, link or folder case and comes back to copyFolder one
 * level deeper. The first failure ends the walk and is returned; what was written until then
 * stays, for the caller to remove. Paths are carried along only for the error texts.
 */
#include "update-installer/privileged/ZQUpdatePrivilegedCopy.h"

#include "platform/core/FileDescriptor.h"
#include "platform/core/Format.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::Error;
using platform::FileDescriptor;
using platform::format;
using platform::Status;

// Deeper than any bundle; a bound on what a hostile tree can make the walk do.
constexpr int MaximumDepth = 64;
// O_NOFOLLOW makes the open fail when the last name is a link, and O_DIRECTORY when it is anything
// but a folder.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Status failure(const QString& path, int errorNumber = errno)
{
    return Error::fromErrno(errorNumber, format(QStringLiteral("\u201c%@\u201d could not be copied."), path));
}

Status ownAndClose(int fd, mode_t sourceMode, const QString& path)
{
    // The mask also drops the file type bits, so st_mode can be passed as it is: 0664 becomes
    // 0644, and 04775 becomes 0755. The descriptor stays open for its owner to close.
    if (fchown(fd, geteuid(), getegid()) != 0 ||
        fchmod(fd, sourceMode & ZQUpdatePrivilegedCopy::InstalledMode) != 0)
        return failure(path);
    return {};
}

std::optional<std::vector<QByteArray>> namesIn(int folder)
{
    // closedir() closes the descriptor its stream was given, so the stream gets a duplicate and
    // the caller's folder stays open for the openat calls that follow.
    const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return std::nullopt;
    DIR* stream = fdopendir(listing);
    if (!stream) {
        close(listing);
        return std::nullopt;
    }
    std::vector<QByteArray> names;
    // readdir() returns null both at the end and on an error; only errno, cleared beforehand,
    // tells them apart. It is saved before closedir() can change it.
    errno = 0;
    while (const dirent* entry = readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int readError = errno;
    closedir(stream);
    if (readError != 0)
        return std::nullopt;
    return names;
}

Status copyFile(int fromFolder, int toFolder, const QByteArray& name, const QString& path)
{
    // O_NONBLOCK: a name swapped for a pipe after the look must not hang root.
    FileDescriptor input(
        openat(fromFolder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (input.get() < 0 || fstat(input.get(), &status) != 0)
        return failure(path);
    // Asked of the open descriptor, since the name may have changed after copyEntry looked at it.
    if (!S_ISREG(status.st_mode))
        return failure(path, EINVAL);
    // O_EXCL refuses a name that already exists, and 0600 keeps the file private until its content
    // is complete and the final mode is set.
    FileDescriptor output(
        openat(toFolder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (output.get() < 0)
        return failure(path);
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(input.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return failure(path);
        if (count == 0)
            break;
        // write() may take fewer bytes than offered, so the rest is offered again from where it
        // stopped.
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = write(output.get(), buffer + written, size_t(count - written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step <= 0)
                return failure(path);
            written += step;
        }
    }
    if (Status owned = ownAndClose(output.get(), status.st_mode, path); !owned)
        return owned;
    // Some file systems report a failed write only at close, so its result counts as part of the
    // copy.
    return output.close() == 0 ? Status() : failure(path);
}

Status copyLink(int fromFolder, int toFolder, const QByteArray& name, const QString& path)
{
    char target[4096];
    const ssize_t length = readlinkat(fromFolder, name.constData(), target, sizeof target);
    // readlinkat() cuts a long target without saying so and adds no terminator. A completely
    // filled buffer is therefore taken as cut off, which leaves 4095 bytes as the longest target.
    if (length < 0 || size_t(length) >= sizeof target)
        return failure(path, length < 0 ? errno : ENAMETOOLONG);
    if (symlinkat(QByteArray(target, length).constData(), toFolder, name.constData()) != 0 ||
        fchownat(toFolder, name.constData(), geteuid(), getegid(), AT_SYMLINK_NOFOLLOW) != 0)
        return failure(path);
    return {};
}

Status copyFolder(int from, int to, const QString& path, int depth);

Status copyEntry(int fromFolder, int toFolder, const QByteArray& name, const QString& folderPath, int depth)
{
    const QString path = folderPath + u'/' + QFile::decodeName(name);
    struct stat status {};
    if (fstatat(fromFolder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(path);
    if (S_ISREG(status.st_mode))
        return copyFile(fromFolder, toFolder, name, path);
    if (S_ISLNK(status.st_mode))
        return copyLink(fromFolder, toFolder, name, path);
    if (!S_ISDIR(status.st_mode))
        return failure(path, EINVAL);
    FileDescriptor from(openat(fromFolder, name.constData(), FolderFlags));
    if (from.get() < 0)
        return failure(path);
    // The new folder is opened to this user alone while it is filled; copyFolder gives it its
    // final mode.
    if (mkdirat(toFolder, name.constData(), 0700) != 0)
        return failure(path);
    FileDescriptor to(openat(toFolder, name.constData(), FolderFlags));
    if (to.get() < 0)
        return failure(path);
    return copyFolder(from.get(), to.get(), path, depth + 1);
}

Status copyFolder(int from, int to, const QString& path, int depth)
{
    struct stat status {};
    // The bundle itself has depth 0, so folders down to depth 64 are copied and one at 65 fails
    // with ELOOP.
    if (depth > MaximumDepth || fstat(from, &status) != 0 || !S_ISDIR(status.st_mode))
        return failure(path, depth > MaximumDepth ? ELOOP : errno);
    const std::optional<std::vector<QByteArray>> names = namesIn(from);
    if (!names)
        return failure(path);
    for (const QByteArray& name : *names)
        if (Status copied = copyEntry(from, to, name, path, depth); !copied)
            return copied;
    // Last, because a source mode without the write bit, such as 0555, could otherwise stop an
    // unprivileged copy from adding entries.
    return ownAndClose(to, status.st_mode, path);
}

} // namespace

Status ZQUpdatePrivilegedCopy::copyBundle(const QString& source, const QString& destination)
{
    const QByteArray sourceName = QFile::encodeName(source);
    const QByteArray destinationName = QFile::encodeName(destination);
    FileDescriptor from(open(sourceName.constData(), FolderFlags));
    // With these flags Linux reports a link as ENOTDIR, so that error is turned into ELOOP; a
    // plain file as source gets the same one.
    if (from.get() < 0)
        return failure(source, errno == ENOTDIR ? ELOOP : errno);
    if (mkdir(destinationName.constData(), 0700) != 0)
        return failure(destination);
    FileDescriptor to(open(destinationName.constData(), FolderFlags));
    if (to.get() < 0)
        return failure(destination);
    return copyFolder(from.get(), to.get(), source, 0);
}
