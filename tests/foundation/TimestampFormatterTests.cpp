/*
 * Formats durations in seconds as clock text with the shared formatter and compares them with
 * fixed strings, first for ordinary values under both flags, then for values that cannot be
 * counted.
 */
#include "foundation/TimestampFormatter.h"

#include <gtest/gtest.h>
#include <limits>

TEST(TimestampFormatter, FormatsTheTable)
{
    struct Case {
        double seconds;
        bool hundredths;
        bool alwaysShowHours;
        const char* expected;
    };
    // Fractions are cut, not rounded: 59.999 gives 59.99 and 3599.5 stays at 00:59:59. Hours
    // appear on request or once there are any, padded only on request: 3725.25 gives 1:02:05.25.
    const Case cases[] = {
        {0, false, true, "00:00:00"},
        {0, false, false, "00:00"},
        {303.25, false, true, "00:05:03"},
        {303.25, true, false, "05:03.25"},
        {303.25, true, true, "00:05:03.25"},
        {3600 + 120 + 5.25, true, false, "1:02:05.25"},
        {36000, false, true, "10:00:00"},
        {36000, false, false, "10:00:00"},
        {59.999, true, false, "00:59.99"},
        {3599.5, false, true, "00:59:59"},
        {360000 + 0.07, true, true, "100:00:00.07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimestampFormatter::shared().formatTime(c.seconds, c.hundredths, c.alwaysShowHours),
                  QString::fromLatin1(c.expected))
            << c.seconds << " hundredths " << c.hundredths << " hours " << c.alwaysShowHours;
}

TEST(TimestampFormatter, UncountableDurationsGiveZeroWithoutHundredths)
{
    // 1e19 is finite but beyond a signed 64-bit integer, whose limit is about 9.2e18.
    for (const double seconds :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 1e19, -1e19})
        EXPECT_EQ(TimestampFormatter::shared().formatTime(seconds, true, false), QStringLiteral("00:00:00"))
            << seconds;
}
