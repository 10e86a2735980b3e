/*
 * Opens one log file for appending, owns its descriptor and writes finished lines to it without
 * buffering. A descriptor of -1 stands for a file that could not be opened or was moved away, and
 * writing, syncing and closing all skip it. The caller has to ask accepts() first, because write()
 * does not look at levels.
 */
#include "logging/ZQLogFileDestination.h"

#include "logging/ZQLogLevel.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::string_view runSeparator = "\n\n\n\n\n\n";

void writeAll(int descriptor, std::string_view bytes)
{
    // A partial write goes on with the rest: when 40 of 100 bytes went out, the next call offers
    // the remaining 60.
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // a full disk or a vanished file: logging must never fail its caller
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

ZQLogFileDestination ZQLogFileDestination::open(std::string path, int logLevel, bool truncate, int& error)
{
    const int descriptor = openRegularFile(path, truncate, error);
    if (descriptor >= 0 && !truncate)
        writeAll(descriptor, runSeparator);
    return ZQLogFileDestination(std::move(path), logLevel, descriptor);
}

int ZQLogFileDestination::openRegularFile(const std::string& path, bool truncate, int& error)
{
    // Non-blocking only for the open itself: a FIFO planted at the path must not hang the caller.
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    struct stat status {};
    // Asks the open descriptor and not the path, so the answer holds for the very file that will
    // be written.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(descriptor);
        return -1;
    }
    // F_SETFL replaces the status flags, which drops O_NONBLOCK and has to name O_APPEND again to
    // keep it. Emptying waits until here because O_TRUNC in the open would act before the check
    // for a regular file.
    if (fcntl(descriptor, F_SETFL, O_APPEND) != 0 || (truncate && ftruncate(descriptor, 0) != 0)) {
        // Saved before close(), which may change errno.
        error = errno;
        ::close(descriptor);
        return -1;
    }
    error = 0;
    return descriptor;
}

ZQLogFileDestination::ZQLogFileDestination(std::string path, int logLevel, int descriptor)
    : m_path(std::move(path))
    , m_logLevel(logLevel)
    , m_descriptor(descriptor)
{}

ZQLogFileDestination::ZQLogFileDestination(ZQLogFileDestination&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_logLevel(other.m_logLevel)
    , m_descriptor(std::exchange(other.m_descriptor, -1))
{}

ZQLogFileDestination& ZQLogFileDestination::operator=(ZQLogFileDestination&& other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_path = std::move(other.m_path);
        m_logLevel = other.m_logLevel;
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

ZQLogFileDestination::~ZQLogFileDestination()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool ZQLogFileDestination::accepts(int level, int globalLevel) const
{
    // Has to come first: compared as a plain level, -2 would refuse even a message of level -1.
    if (m_logLevel == ZQLogLevel::followsGlobalLevel)
        return level <= globalLevel;
    return m_logLevel >= level;
}

void ZQLogFileDestination::write(std::string_view line) const
{
    if (m_descriptor >= 0)
        writeAll(m_descriptor, line);
}

void ZQLogFileDestination::synchronize() const
{
    if (m_descriptor >= 0)
        fsync(m_descriptor);
}
