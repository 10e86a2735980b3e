#pragma once

#include <array>
#include <cstdarg>
#include <ctime>
#include <string>
#include <string_view>

// One file line "HH:mm:ss.SSSS: <process>[<level name>] <message>\n" in local time, composed in place:
// the message is formatted right behind the prefix, so a line costs one vsnprintf, no copy and, up to
// the buffer's size, no allocation. The time of day is kept for the last second seen, since localtime_r
// for every line would cost more than the rest of the line.
// Threads: not synchronised; each thread composes into its own line, forThisThread().
class ZQLogLine {
public:
    static ZQLogLine& forThisThread();

    ZQLogLine() = default;
    ZQLogLine(const ZQLogLine&) = delete;
    ZQLogLine& operator=(const ZQLogLine&) = delete;

    // False when the format cannot be formatted; the line is then empty.
    bool compose(const timespec& time, std::string_view processName, int level, const char* format,
                 va_list arguments) __attribute__((format(printf, 5, 0)));
    void compose(const timespec& time, std::string_view processName, int level, std::string_view message);

    // The whole line, line feed included.
    std::string_view text() const { return m_text; }
    // The message alone, for the system log.
    std::string_view message() const;

private:
    static constexpr size_t capacity = 4096;

    size_t prefixLength(std::string_view processName, int level) const;
    void writePrefix(char* out, const timespec& time, std::string_view processName, int level);
    char* reserve(size_t prefix, size_t messageLength);
    void finish(char* data, size_t prefix, size_t messageLength);
    void cacheSecond(time_t second);

    std::array<char, capacity> m_buffer;
    std::string m_overflow; // only for lines longer than the buffer
    std::string_view m_text;
    size_t m_prefixLength = 0;
    time_t m_second = -1;
    std::array<char, 8> m_timeOfDay{};
};
