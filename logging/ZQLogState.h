#pragma once

#include "logging/ZQLog.h"
#include "logging/ZQLogFileDestination.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The library's process-wide state, created by the first call that sets or uses it and kept until the
// process ends.
// Threads: any. System-log writes and flushes are serialised by the system-log lock; the destination
// list and every file write by the destination lock. Lock order: system-log lock, then destination lock.
class ZQLogState {
public:
    // The global level and the user-data flag need no initialisation, so the getters never create it.
    static std::atomic<int> level;
    static std::atomic<bool> allowUserData;

    static ZQLogState& shared();

    void log(int level, std::string_view message);
    int startWritingToFile(const char* path, int logLevel, bool truncate);
    void stopWritingToFile(std::string_view path);
    void flush();

private:
    ZQLogState();
    void writeToSystemLog(int level, std::string_view message);
    void writeToFiles(int level, std::string_view message);

    std::string m_processName;
    std::string m_category;
    ZQLogHandle m_log;
    ZQLogHandle m_pointsOfInterestLog;
    std::mutex m_systemLogLock;
    std::mutex m_destinationLock;
    std::vector<ZQLogFileDestination> m_destinations;
};
