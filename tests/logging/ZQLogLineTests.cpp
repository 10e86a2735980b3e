/*
 * Composes log lines with a ZQLogLine and compares them with text built separately from the same
 * inputs. One object is reused for the whole run of cases in each test, because the risk lies in
 * what it carries over from the previous line. Messages go in either as a printf format with
 * arguments or as ready text.
 */
#include "logging/ZQLogLine.h"

#include <cstdarg>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Uses the machine's own time zone, so the expected text follows the zone the tests run in. Eight
// characters and the terminator fit in the 16 bytes.
std::string timeOfDay(time_t second)
{
    tm local{};
    localtime_r(&second, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments from the sixth on against the format, the fifth.
bool composeFormatted(ZQLogLine& line, const timespec& time, std::string_view processName, int level,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));

bool composeFormatted(ZQLogLine& line, const timespec& time, std::string_view processName, int level,
                      const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool composed = line.compose(time, processName, level, format, arguments);
    va_end(arguments);
    return composed;
}

} // namespace

// The time of day is kept per second: each line must still show its own second and fraction, also
// when the clock is set back.
TEST(ZQLogLine, TimeStampFollowsEverySecondChange)
{
    struct Case {
        timespec time;
        std::string fraction;
    };
    // The fraction is the first four of nine nanosecond digits, cut off: 999950000 gives 9999,
    // where rounding would carry into the next second. The times go back about an hour, then
    // forward over a full hour, then back again.
    const std::vector<Case> cases = {
        {{1700000000, 999950000}, "9999"}, {{1700000001, 0}, "0000"},
        {{1700000001, 123456789}, "1234"}, {{1699996400, 500000}, "0005"},
        {{1700000001, 99999}, "0000"},     {{1700002799, 900000000}, "9000"},
        {{1700002800, 100000}, "0001"},    {{1700000000, 999950000}, "9999"},
    };
    ZQLogLine line;
    for (const Case& entry : cases) {
        ASSERT_TRUE(composeFormatted(line, entry.time, "Proc", 2, "tick %d", 1));
        EXPECT_EQ(line.text(),
                  timeOfDay(entry.time.tv_sec) + "." + entry.fraction + ": Proc[Warn  ] tick 1\n")
            << entry.time.tv_sec;
        EXPECT_EQ(line.message(), "tick 1");
    }
}

// Lengths around the end of the line's own buffer, beyond it and back again, through both ways in.
TEST(ZQLogLine, MessagesOfAnyLengthComeOutWhole)
{
    // Long messages are followed by very short ones, so leftovers would show. The prefix and line
    // feed add 29 characters, so the loop covers whole lines of 4029 to 4129 characters, one by
    // one.
    std::vector<size_t> lengths = {0, 1, 100, 10000, 2, 100000, 3};
    for (size_t length = 4000; length <= 4100; ++length)
        lengths.push_back(length);
    const timespec time{1700000000, 0};
    const std::string prefix = timeOfDay(time.tv_sec) + ".0000: Proc[Info  ] ";
    ZQLogLine line;
    for (const size_t length : lengths) {
        // The letter changes with the length, 4000 giving w and 4001 giving x, so text left from
        // the previous message is noticed.
        const std::string message(length, static_cast<char>('a' + length % 26));
        ASSERT_TRUE(composeFormatted(line, time, "Proc", 4, "%s", message.c_str()));
        EXPECT_EQ(line.text(), prefix + message + "\n") << length;
        EXPECT_EQ(line.message(), message) << length;
        line.compose(time, "Proc", 4, message);
        EXPECT_EQ(line.text(), prefix + message + "\n") << length;
        EXPECT_EQ(line.message(), message) << length;
    }

    // Here the prefix alone is longer than the 4100 characters tried above, and message() must
    // still find where the message starts. Level 7 leaves the level label blank.
    const std::string longName(5000, 'n');
    ASSERT_TRUE(composeFormatted(line, time, longName, 7, "%s", "short"));
    EXPECT_EQ(line.text(), timeOfDay(time.tv_sec) + ".0000: " + longName + "[     ] short\n");
    EXPECT_EQ(line.message(), "short");
}
