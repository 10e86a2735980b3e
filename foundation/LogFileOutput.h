#pragma once

#include "platform/core/Result.h"

#include <QString>

// A log file opened for appending; releasing the output closes the file.
// Threads: not synchronised; its Logger writes to it inside its lock only.
class LogFileOutput {
public:
    // Creates the file with mode 0600 when missing; refuses symbolic links and anything but a regular file.
    static platform::Result<LogFileOutput> open(const QString& path);

    LogFileOutput(LogFileOutput&& other) noexcept;
    LogFileOutput& operator=(LogFileOutput&& other) noexcept;
    LogFileOutput(const LogFileOutput&) = delete;
    LogFileOutput& operator=(const LogFileOutput&) = delete;
    ~LogFileOutput();

    // Appends the line's UTF-8 bytes and a line feed in one write, so a line never tears.
    void write(const QString& line) const;

private:
    explicit LogFileOutput(int descriptor);

    int m_descriptor;
};
