#pragma once

#include <string>
#include <string_view>

// One registered log file: its path, its own level and the file it owns (absent when the file could not
// be opened; such a destination writes nothing). Closing happens when the destination goes away.
// Threads: the const functions may run on several threads at once; moving and destroying may not.
class ZQLogFileDestination {
public:
    // Opens (creating with mode 0600) the file for appending; refuses symbolic links and anything but a
    // regular file. error is 0 or the errno value of the failure.
    static ZQLogFileDestination open(std::string path, int logLevel, bool truncate, int& error);

    ZQLogFileDestination(ZQLogFileDestination&& other) noexcept;
    ZQLogFileDestination& operator=(ZQLogFileDestination&& other) noexcept;
    ZQLogFileDestination(const ZQLogFileDestination&) = delete;
    ZQLogFileDestination& operator=(const ZQLogFileDestination&) = delete;
    ~ZQLogFileDestination();

    const std::string& path() const { return m_path; }
    bool accepts(int level, int globalLevel) const;
    // Appends the line in one write, so that lines of other processes on the same file stay whole too.
    void write(std::string_view line) const;
    void synchronize() const;

private:
    ZQLogFileDestination(std::string path, int logLevel, int descriptor);
    static int openRegularFile(const std::string& path, bool truncate, int& error);

    std::string m_path;
    int m_logLevel;
    int m_descriptor;
};
