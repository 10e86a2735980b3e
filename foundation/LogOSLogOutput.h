#pragma once

#include <QString>
#include <syslog.h>

// The system-log destination of a Logger: messages go to syslog at the info priority.
// Threads: any; syslog is thread-safe.
class LogOSLogOutput {
public:
    explicit LogOSLogOutput(int facility = LOG_USER);

    void write(const QString& message) const;

private:
    int m_facility;
};
