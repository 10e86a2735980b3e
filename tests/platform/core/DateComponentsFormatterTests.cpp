/*
 * Checks how DateComponentsFormatter turns seconds into clock-like text.
 */
#include "platform/core/DateComponentsFormatter.h"

#include <gtest/gtest.h>

using platform::DateComponentsFormatter;

TEST(DateComponentsFormatter, PadsOrDropsLeadingZeroUnits)
{
    DateComponentsFormatter formatter;
    // 303.9 is 5 minutes and 3.9 seconds; the fraction is cut, not rounded up to 5:04.
    EXPECT_EQ(formatter.string(303.9), QStringLiteral("5:03"));
    EXPECT_EQ(formatter.string(3), QStringLiteral("0:03"));
    formatter.setZeroFormattingBehavior(DateComponentsFormatter::ZeroFormattingBehavior::Pad);
    EXPECT_EQ(formatter.string(303.9), QStringLiteral("0:05:03"));
    EXPECT_EQ(formatter.string(-61), QStringLiteral("-0:01:01"));
    formatter.setAllowedUnits(DateComponentsFormatter::Units(DateComponentsFormatter::Unit::Minute) |
                              DateComponentsFormatter::Unit::Second);
    // Without hours, 3725 becomes 62 * 60 + 5.
    EXPECT_EQ(formatter.string(3725), QStringLiteral("62:05")) << "the largest unit takes the rest";
}
