#include "logging/ZQLogLine.h"

#include "logging/ZQLogLevel.h"

#include <array>

namespace {

// localtime_r for every line would dominate the cost of a line; the clock and time zone are read
// again whenever the second changes.
struct SecondCache {
    time_t second = -1;
    std::array<char, 8> text{};
};

thread_local SecondCache cache;

void appendDigits(std::string& text, long value, int count)
{
    char digits[8];
    for (int index = count - 1; index >= 0; --index) {
        digits[index] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text.append(digits, static_cast<size_t>(count));
}

void fillSecond(SecondCache& entry, time_t second)
{
    tm local{};
    localtime_r(&second, &local);
    std::string text;
    appendDigits(text, local.tm_hour, 2);
    text += ':';
    appendDigits(text, local.tm_min, 2);
    text += ':';
    appendDigits(text, local.tm_sec, 2);
    text.copy(entry.text.data(), entry.text.size());
    entry.second = second;
}

} // namespace

void ZQLogLine::appendTimestamp(std::string& text, const timespec& time)
{
    if (cache.second != time.tv_sec)
        fillSecond(cache, time.tv_sec);
    text.append(cache.text.data(), cache.text.size());
    text += '.';
    appendDigits(text, time.tv_nsec / 100000, 4);
}

void ZQLogLine::compose(std::string& line, const timespec& time, std::string_view processName, int level,
                        std::string_view message)
{
    line.clear();
    appendTimestamp(line, time);
    line += ": ";
    line += processName;
    line += '[';
    line += ZQLogLevel::name(level);
    line += "] ";
    line += message;
    line += '\n';
}
