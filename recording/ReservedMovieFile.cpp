/*
 * Walks through candidate names until one can be created as an empty file, and remembers that
 * file's device, inode and change time. reserve() hands the name search a callback that creates
 * the file, so the name it returns is already taken on disk. removePlaceholder() compares what is
 * at the path now with the remembered identity before it unlinks.
 */
#include "recording/ReservedMovieFile.h"

#include "recording/RecordingLogging.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Error;

namespace {

// Tries the name no further than this many numbers, so that a folder full of movies ends in an error.
constexpr int LastNumber = 100000;

// Only the last suffix is split off: "a.b.mov" with number 2 becomes "a.b 2.mov".
QString candidate(const QFileInfo& file, int number)
{
    const QString suffix = file.suffix();
    const QString name = QStringLiteral("%1 %2").arg(file.completeBaseName()).arg(number);
    return file.dir().filePath(suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix);
}

qint64 changeTimeNs(const struct stat& status)
{
    return qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
bool exists(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

ReservedMovieFile::ReservedMovieFile(QString path, Identity identity)
    : m_path(std::move(path))
    , m_identity(identity)
{}

QUrl ReservedMovieFile::uniqueFileURL(const QUrl& url, const std::function<bool(const QString&)>& isFree)
{
    const QString path = url.toLocalFile();
    if (isFree(path))
        return url;
    const QFileInfo file(path);
    // Numbering starts at 2 because the plain name is the first; when the last number fails too,
    // the result is an empty URL.
    for (int number = 2; number <= LastNumber; ++number)
        if (const QString next = candidate(file, number); isFree(next))
            return QUrl::fromLocalFile(next);
    return {};
}

platform::Result<ReservedMovieFile> ReservedMovieFile::reserve(const QUrl& url)
{
    int lastError = 0;
    struct stat status {};
    // Each candidate is created exclusively: one that another process creates between the check and the
    // creation is skipped like one that existed.
    const QUrl reserved = uniqueFileURL(url, [&](const QString& path) {
        if (exists(path))
            return false;
        // Mode 0600 opens the file to its owner alone.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            lastError = errno;
            return false;
        }
        // Asking the open descriptor, not the path, describes the very file just created, even if
        // the name has been replaced meanwhile.
        const bool described = ::fstat(fd, &status) == 0;
        ::close(fd);
        if (!described) {
            lastError = errno;
            ::unlink(QFile::encodeName(path).constData());
        }
        return described;
    });
    if (reserved.isEmpty()) {
        qCWarning(lcRecording) << "No movie name could be reserved beside" << url.toLocalFile();
        // When every name simply existed, no errno was recorded and EEXIST is reported.
        return Error::fromErrno(lastError ? lastError : EEXIST);
    }
    return ReservedMovieFile(reserved.toLocalFile(), {status.st_dev, status.st_ino, changeTimeNs(status)});
}

bool ReservedMovieFile::removePlaceholder() const
{
    const QByteArray path = QFile::encodeName(m_path);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return false;
    const Identity found{status.st_dev, status.st_ino, changeTimeNs(status)};
    // Writing to the file also moves its change time, so a placeholder that was filled and emptied
    // again no longer matches and stays.
    if (!S_ISREG(status.st_mode) || found != m_identity || status.st_size != 0) {
        qCInfo(lcRecording) << "The file at" << m_path << "is no longer this recorder's placeholder; kept";
        return false;
    }
    if (::unlink(path.constData()) != 0) {
        qCWarning(lcRecording) << "Cannot remove the placeholder" << m_path << ":" << strerror(errno);
        return false;
    }
    return true;
}
