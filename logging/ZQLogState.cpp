#include "logging/ZQLogState.h"

#include "logging/ZQLogLevel.h"
#include "logging/ZQLogLine.h"

#include <cerrno>
#include <cstring>
#include <syslog.h>
#include <unistd.h>

const ZQLogHandle* gZQLog = nullptr;
const ZQLogHandle* gZQPOILog = nullptr;

constinit std::atomic<int> ZQLogState::level{2};
constinit std::atomic<bool> ZQLogState::allowUserData{false};

namespace {

constexpr std::string_view bundleTail = "/Contents/MacOS/";
constexpr std::string_view bundleSuffix = ".app";

std::string executablePath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// The bundle's name when the executable sits in <Name>.app/Contents/MacOS, else the program's name.
std::string processName()
{
    const std::string executable = executablePath();
    const size_t tail = executable.rfind(bundleTail);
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
    return strerror_r(error, buffer, sizeof buffer);
}

// The line buffer lives as long as its thread, so a line costs no allocation once it is warm.
thread_local std::string lineBuffer;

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

ZQLogState::ZQLogState()
    : m_processName(processName())
    , m_category("com.tobrenix." + m_processName)
    , m_log{m_processName.c_str(), m_category.c_str()}
    , m_pointsOfInterestLog{m_processName.c_str(), "PointsOfInterest"}
{
    gZQLog = &m_log;
    gZQPOILog = &m_pointsOfInterestLog;
}

void ZQLogState::log(int messageLevel, std::string_view message)
{
    if (messageLevel == ZQLogLevel::never)
        return;
    if (messageLevel <= level.load(std::memory_order_relaxed))
        writeToSystemLog(messageLevel, message);
    writeToFiles(messageLevel, message);
    if (messageLevel == ZQLogLevel::error)
        flush();
}

void ZQLogState::writeToSystemLog(int messageLevel, std::string_view message)
{
    const int priority = ZQLogLevel::systemLogPriority(messageLevel);
    const std::lock_guard guard(m_systemLogLock);
    if ((setlogmask(0) & LOG_MASK(priority)) == 0)
        return;
    syslog(priority, "%.*s", static_cast<int>(message.size()), message.data());
}

void ZQLogState::writeToFiles(int messageLevel, std::string_view message)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int globalLevel = level.load(std::memory_order_relaxed);
    bool composed = false;
    const std::lock_guard guard(m_destinationLock);
    for (const ZQLogFileDestination& destination : m_destinations) {
        if (!destination.accepts(messageLevel, globalLevel))
            continue;
        if (!composed) {
            ZQLogLine::compose(lineBuffer, now, m_processName, messageLevel, message);
            composed = true;
        }
        destination.write(lineBuffer);
    }
}

int ZQLogState::startWritingToFile(const char* path, int logLevel, bool truncate)
{
    if (!path || !*path) {
        log(ZQLogLevel::error, "Could not write a log file: no path was given");
        return EINVAL;
    }
    int error = 0;
    ZQLogFileDestination destination = ZQLogFileDestination::open(path, logLevel, truncate, error);
    {
        const std::lock_guard guard(m_destinationLock);
        m_destinations.push_back(std::move(destination));
    }
    if (error != 0)
        log(ZQLogLevel::error, "Could not write the log file " + std::string(path) + ": " + errorText(error));
    return error;
}

void ZQLogState::stopWritingToFile(std::string_view path)
{
    const std::lock_guard guard(m_destinationLock);
    for (auto destination = m_destinations.rbegin(); destination != m_destinations.rend(); ++destination) {
        if (destination->path() == path) {
            m_destinations.erase(std::next(destination).base());
            return;
        }
    }
}

void ZQLogState::flush()
{
    const std::lock_guard systemLogGuard(m_systemLogLock);
    const std::lock_guard destinationGuard(m_destinationLock);
    for (const ZQLogFileDestination& destination : m_destinations)
        destination.synchronize();
}
