/*
 * Holds the process-wide logging state and takes a message through it: a level check, a snapshot
 * of the registered files, one formatting into the thread's line, then the system log and the
 * files that accept it. A published file list is not changed in place; a new list is swapped in,
 * so writers hold the lock just long enough to copy a pointer. Where both locks are held, the
 * system log's is taken first.
 */
#include "logging/ZQLogState.h"

#include "logging/ZQLogLevel.h"
#include "logging/ZQLogLine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <syslog.h>
#include <unistd.h>
#include <utility>

const ZQLogHandle* gZQLog = nullptr;
const ZQLogHandle* gZQPOILog = nullptr;

// Constant-initialised, so both values can be read before shared() has built the state.
constinit std::atomic<int> ZQLogState::level{2};
constinit std::atomic<bool> ZQLogState::allowUserData{false};

namespace {

constexpr std::string_view bundleTail = "/Contents/MacOS/";
constexpr std::string_view bundleSuffix = ".app";

std::string executablePath()
{
    char buffer[4096];
    // readlink adds no terminator, so the returned length bounds the string. A failure gives an
    // empty path, and processName() then falls back to the program's name.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// The bundle's name when the executable sits in <Name>.app/Contents/MacOS, else the program's name.
std::string processName()
{
    const std::string executable = executablePath();
    const size_t tail = executable.rfind(bundleTail);
    // For /opt/Foo.app/Contents/MacOS/Foo the part before the tail is /opt/Foo.app, bundleName is
    // Foo.app and the result is Foo. A further slash behind the tail means the executable sits
    // deeper, and the bundle's name is not used.
    if (tail != std::string::npos && executable.find('/', tail + bundleTail.size()) == std::string::npos) {
        const std::string_view bundle = std::string_view(executable).substr(0, tail);
        const std::string_view bundleName = bundle.substr(bundle.rfind('/') + 1);
        if (bundleName.size() > bundleSuffix.size() && bundleName.ends_with(bundleSuffix))
            return std::string(bundleName.substr(0, bundleName.size() - bundleSuffix.size()));
    }
    if (program_invocation_short_name && *program_invocation_short_name)
        return program_invocation_short_name;
    return "Tobrenix Process";
}

std::string errorText(int error)
{
    char buffer[256];
    // The GNU form returns the text's address, which may lie outside buffer, so the return value
    // is what counts.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace

ZQLogState& ZQLogState::shared()
{
    // Never destroyed: threads and exit handlers may still log while the process ends, and the files
    // need no closing since nothing is buffered.
    union Storage {
        Storage()
            : state()
        {}
        ~Storage() {}
        ZQLogState state;
    };
    static Storage storage;
    return storage.state;
}

// The handles keep pointers into m_processName and m_category, so both strings must be set before
// the handles and stay unchanged as long as those are used.
ZQLogState::ZQLogState()
    : m_processName(processName())
    , m_category("com.tobrenix." + m_processName)
    , m_log{m_processName.c_str(), m_category.c_str()}
    , m_pointsOfInterestLog{m_processName.c_str(), "PointsOfInterest"}
    , m_destinations(std::make_shared<const Destinations>())
{
    gZQLog = &m_log;
    gZQPOILog = &m_pointsOfInterestLog;
}

void ZQLogState::log(int messageLevel, const char* format, va_list arguments)
{
    write(messageLevel, [&](ZQLogLine& line, const timespec& now) {
        return line.compose(now, m_processName, messageLevel, format, arguments);
    });
}

void ZQLogState::log(int messageLevel, std::string_view message)
{
    write(messageLevel, [&](ZQLogLine& line, const timespec& now) {
        line.compose(now, m_processName, messageLevel, message);
        return true;
    });
}

// A message that no destination and not the system log takes is not even formatted.
template <typename Compose>
void ZQLogState::write(int messageLevel, const Compose& compose)
{
    if (messageLevel == ZQLogLevel::never)
        return;
    // Read once, so that the system log and the files judge this message by the same level even if
    // another thread changes it meanwhile.
    const int globalLevel = level.load(std::memory_order_relaxed);
    const bool toSystemLog = messageLevel <= globalLevel;
    const std::shared_ptr<const Destinations> snapshot = destinations();
    const auto accepts = [&](const auto& destination) {
        return destination->accepts(messageLevel, globalLevel);
    };
    if (!toSystemLog && std::none_of(snapshot->begin(), snapshot->end(), accepts))
        return;

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    ZQLogLine& line = ZQLogLine::forThisThread();
    if (!compose(line, now))
        return;
    if (toSystemLog)
        writeToSystemLog(messageLevel, line.message());
    for (const auto& destination : *snapshot) {
        if (accepts(destination))
            destination->write(line.text());
    }
    // An error is forced to disk at once, so the calling thread waits for an fsync of each open
    // log file.
    if (messageLevel == ZQLogLevel::error)
        flush();
}

void ZQLogState::writeToSystemLog(int messageLevel, std::string_view message)
{
    const int priority = ZQLogLevel::systemLogPriority(messageLevel);
    const std::lock_guard guard(m_systemLogLock);
    // setlogmask(0) reads the mask without changing it; a masked priority returns before syslog()
    // is called.
    if ((setlogmask(0) & LOG_MASK(priority)) == 0)
        return;
    syslog(priority, "%.*s", static_cast<int>(message.size()), message.data());
}

std::shared_ptr<const ZQLogState::Destinations> ZQLogState::destinations() const
{
    const std::lock_guard guard(m_destinationLock);
    return m_destinations;
}

// Copy on write: lines under way keep the snapshot they started with, and the last of them to finish
// closes a removed destination's file, never under the lock.
template <typename Change>
void ZQLogState::changeDestinations(const Change& change)
{
    std::shared_ptr<const Destinations> previous; // released after the lock
    const std::lock_guard guard(m_destinationLock);
    auto changed = std::make_shared<Destinations>(*m_destinations);
    change(*changed);
    previous = std::exchange(m_destinations, std::move(changed));
}

int ZQLogState::startWritingToFile(const char* path, int logLevel, bool truncate)
{
    if (!path || !*path) {
        log(ZQLogLevel::error, "Could not write a log file: no path was given");
        return EINVAL;
    }
    int error = 0;
    auto destination = std::make_shared<const ZQLogFileDestination>(
        ZQLogFileDestination::open(path, logLevel, truncate, error));
    changeDestinations([&destination](Destinations& list) { list.push_back(std::move(destination)); });
    // Logged only after changeDestinations() has returned: log() takes m_destinationLock through
    // destinations(), and that lock is still held while the callback runs.
    if (error != 0)
        log(ZQLogLevel::error, "Could not write the log file " + std::string(path) + ": " + errorText(error));
    return error;
}

void ZQLogState::stopWritingToFile(std::string_view path)
{
    changeDestinations([path](Destinations& list) {
        const auto last = std::find_if(list.rbegin(), list.rend(), [path](const auto& destination) {
            return destination->path() == path;
        });
        // The base() of a reverse iterator lies one past its element, hence the step: for a match
        // at index 2, last.base() is index 3 and std::next(last).base() is index 2.
        if (last != list.rend())
            list.erase(std::next(last).base());
    });
}

void ZQLogState::flush()
{
    // write() can get here after an error because writeToSystemLog() has released this lock by
    // then. System log messages from other threads wait until the syncs are done.
    const std::lock_guard guard(m_systemLogLock);
    const std::shared_ptr<const Destinations> snapshot = destinations();
    for (const auto& destination : *snapshot)
        destination->synchronize();
}
