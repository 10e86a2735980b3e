#pragma once

#include <string_view>
#include <syslog.h>

// What a message's level means for the library: its name in a file line, and the syslog priority that
// stands for the system log's message type (error, fault, info, debug, default).
class ZQLogLevel {
public:
    static constexpr int never = 0;
    static constexpr int error = 1;
    static constexpr int followsGlobalLevel = -2;

    static constexpr std::string_view name(int level)
    {
        switch (level) {
        case -1:
            return "Always";
        case 1:
            return "Error ";
        case 2:
            return "Warn  ";
        case 3:
            return "Notice";
        case 4:
            return "Info  ";
        case 5:
            return "Debug ";
        case 6:
            return "Verbose";
        default:
            return "     ";
        }
    }

    static constexpr int systemLogPriority(int level)
    {
        if (level == -1 || level == 1 || level == 2)
            return LOG_ERR;
        if (level == 3)
            return LOG_CRIT; // the fault type
        if (level == 4)
            return LOG_INFO;
        if (level >= 5)
            return LOG_DEBUG;
        return LOG_NOTICE; // the default type
    }
};
