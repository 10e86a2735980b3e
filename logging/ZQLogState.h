#pragma once

#include "logging/ZQLog.h"
#include "logging/ZQLogFileDestination.h"

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ZQLogLine;

// The library's process-wide state, created by the first call that sets or uses it and kept until the
// process ends.
// Threads: any. A line is composed and written on the calling thread without a lock: it takes a snapshot
// of the destination list (the destination lock guards only that copy), and each destination takes the
// line in one write to a file opened for appending, which the kernel keeps whole against other threads
// and processes. Registering and unregistering replace the snapshot; an unregistered destination closes
// its file once the lines already under way are written. System-log writes and flushes are serialised by
// the system-log lock. Lock order: system-log lock, then destination lock.
class ZQLogState {
public:
    // The global level and the user-data flag need no initialisation, so the getters never create it.
    static std::atomic<int> level;
    static std::atomic<bool> allowUserData;

    static ZQLogState& shared();

    void log(int level, const char* format, va_list arguments) __attribute__((format(printf, 3, 0)));
    void log(int level, std::string_view message);
    int startWritingToFile(const char* path, int logLevel, bool truncate);
    void stopWritingToFile(std::string_view path);
    void flush();

private:
    using Destinations = std::vector<std::shared_ptr<const ZQLogFileDestination>>;

    ZQLogState();
    template <typename Compose>
    void write(int level, const Compose& compose);
    void writeToSystemLog(int level, std::string_view message);
    std::shared_ptr<const Destinations> destinations() const;
    template <typename Change>
    void changeDestinations(const Change& change);

    std::string m_processName;
    std::string m_category;
    ZQLogHandle m_log;
    ZQLogHandle m_pointsOfInterestLog;
    std::mutex m_systemLogLock;
    mutable std::mutex m_destinationLock;
    std::shared_ptr<const Destinations> m_destinations;
};
