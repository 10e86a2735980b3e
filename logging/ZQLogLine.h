#pragma once

#include <ctime>
#include <string>
#include <string_view>

// Composes a file line "HH:mm:ss.SSSS: <process>[<level name>] <message>\n" in local time.
// Threads: any; each thread keeps its own cache of the current second's broken-down time.
class ZQLogLine {
public:
    static void compose(std::string& line, const timespec& time, std::string_view processName, int level,
                        std::string_view message);

    // "HH:mm:ss.SSSS" of the given instant, appended to text.
    static void appendTimestamp(std::string& text, const timespec& time);
};
