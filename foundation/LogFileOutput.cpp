/*
 * Opens a log file, checks through the descriptor that it is a regular file, and appends lines to
 * it. Each descriptor has one owning object: a move hands it over, and the destructor closes it.
 */
#include "foundation/LogFileOutput.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

platform::Error openError(int errorNumber, const QString& path)
{
    return platform::Error::fromErrno(errorNumber,
                                      QStringLiteral("The log file “%1” could not be opened.").arg(path));
}

} // namespace

platform::Result<LogFileOutput> LogFileOutput::open(const QString& path)
{
    // Non-blocking only for the open itself: a FIFO planted at the path must not hang the caller.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (descriptor < 0)
        return openError(errno, path);
    // Taking ownership before the checks means each early return below closes the descriptor;
    // errno is read for the error before that close can change it.
    LogFileOutput output(descriptor);
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return openError(errno, path);
    if (!S_ISREG(status.st_mode))
        return openError(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, path);
    // F_SETFL replaces the status flags, so this drops O_NONBLOCK, and O_APPEND has to be named
    // again to survive.
    if (fcntl(descriptor, F_SETFL, O_APPEND) != 0)
        return openError(errno, path);
    return output;
}

LogFileOutput::LogFileOutput(int descriptor)
    : m_descriptor(descriptor)
{}

LogFileOutput::LogFileOutput(LogFileOutput&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{}

LogFileOutput& LogFileOutput::operator=(LogFileOutput&& other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        // The value -1 marks the source as empty, so its destructor does not close the descriptor
        // now held here.
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

LogFileOutput::~LogFileOutput()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void LogFileOutput::write(const QString& line) const
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t written = ::write(m_descriptor, bytes.constData() + offset, bytes.size() - offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // a full disk must not fail the code that logs
        // After a short write the loop goes on with the remaining bytes.
        offset += written;
    }
}
