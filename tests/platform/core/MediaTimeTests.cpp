/*
 * Exercises MediaTime, a 64-bit count over a 32-bit timescale, and the ranges built from it. The
 * tests cover conversion between timescales, exact and rounded sums, overflow, infinities,
 * ordering and conversion to and from seconds. Operations report trouble through the result
 * itself, as a rounded mark, an infinity, an indefinite or an invalid time, so the checks look at
 * those states as well as at the numbers.
 */
#include "platform/core/MediaTime.h"
#include "platform/core/MediaTimeRange.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

TEST(MediaTime, ConvertScaleRoundsByMethod)
{
    struct Case {
        qint64 value;
        qint32 from;
        qint32 to;
        RoundingMethod method;
        qint64 expected;
    };
    // The first rows turn tenths into whole units to separate the methods: -1/10 becomes -1 away
    // from zero or toward negative infinity, but 0 toward positive infinity. The last row is one
    // tick of a 24 MHz clock in nanoseconds, 41.67, which rounds to 42.
    const Case cases[] = {
        {5, 10, 1, RoundingMethod::RoundHalfAwayFromZero, 1},
        {-5, 10, 1, RoundingMethod::RoundHalfAwayFromZero, -1},
        {4, 10, 1, RoundingMethod::RoundHalfAwayFromZero, 0},
        {9, 10, 1, RoundingMethod::RoundTowardZero, 0},
        {-9, 10, 1, RoundingMethod::RoundTowardZero, 0},
        {1, 10, 1, RoundingMethod::RoundAwayFromZero, 1},
        {-1, 10, 1, RoundingMethod::RoundAwayFromZero, -1},
        {1, 10, 1, RoundingMethod::RoundTowardPositiveInfinity, 1},
        {-1, 10, 1, RoundingMethod::RoundTowardPositiveInfinity, 0},
        {1, 10, 1, RoundingMethod::RoundTowardNegativeInfinity, 0},
        {-1, 10, 1, RoundingMethod::RoundTowardNegativeInfinity, -1},
        {9, 10, 1, RoundingMethod::QuickTime, 0},
        {1, 3, 1'000'000'000, RoundingMethod::RoundHalfAwayFromZero, 333'333'333},
        {2, 3, 1'000'000'000, RoundingMethod::RoundHalfAwayFromZero, 666'666'667},
        {1, 24'000'000, 1'000'000'000, RoundingMethod::RoundHalfAwayFromZero, 42},
    };
    for (const Case& c : cases) {
        const MediaTime converted = MediaTime(c.value, c.from).convertScale(c.to, c.method);
        EXPECT_EQ(converted.value, c.expected) << c.value << "/" << c.from << " to " << c.to;
        EXPECT_EQ(converted.timescale, c.to);
        // Scaling is inexact when value times the new timescale leaves a remainder over the old
        // one. It does in each row, for example 5 * 1 % 10 = 5, and the products are small enough
        // not to overflow here.
        EXPECT_EQ(converted.hasBeenRounded(), c.value * qint64(c.to) % c.from != 0);
    }
}

TEST(MediaTime, NeverDividesByAZeroOrNegativeTimescale)
{
    EXPECT_FALSE(MediaTime(1, 0).isValid());
    EXPECT_FALSE(MediaTime(1, -3).isValid());
    EXPECT_FALSE(MediaTime(1, 1).convertScale(0).isValid());
    EXPECT_FALSE(MediaTime(1, 1).convertScale(-1).isValid());
    EXPECT_FALSE((MediaTime(1, 0) + MediaTime(1, 1)).isValid());
    EXPECT_TRUE(std::isnan(MediaTime(1, 0).seconds()));
    EXPECT_FALSE(MediaTime::fromSeconds(1.0, 0).isValid());
}

TEST(MediaTime, ArithmeticAcrossTimescalesIsExactWhenItCanBe)
{
    // The common timescale is 6, so the sum is 2/6 + 3/6 = 5/6 and nothing is rounded.
    const MediaTime sum = MediaTime(1, 3) + MediaTime(1, 2);
    EXPECT_EQ(sum.value, 5);
    EXPECT_EQ(sum.timescale, 6);
    EXPECT_FALSE(sum.hasBeenRounded());
    // 3 seconds minus 1 second at different timescales; equality goes by the moment, so the
    // result's own timescale does not matter.
    const MediaTime difference = MediaTime(3'000'000'000, 1'000'000'000) - MediaTime(24'000'000, 24'000'000);
    EXPECT_EQ(difference, MediaTime(2, 1));
    EXPECT_EQ(-MediaTime(5, 7), MediaTime(-5, 7));
}

TEST(MediaTime, OverflowRoundsOrBecomesInfinite)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    const MediaTime nearMax(max - 1, 1'000'000'000);
    // Twice this value does not fit 64 bits at a timescale of 10^9. The sum keeps its magnitude by
    // moving to a coarser timescale, which costs precision and sets the rounded mark.
    const MediaTime sum = nearMax + nearMax;
    EXPECT_TRUE(sum.isNumeric());
    EXPECT_TRUE(sum.hasBeenRounded());
    EXPECT_LT(sum.timescale, 1'000'000'000);
    EXPECT_NEAR(sum.seconds(), 2.0 * nearMax.seconds(), nearMax.seconds() * 1e-9);

    // A timescale of 1 leaves nothing coarser to fall back on, so the result becomes an infinity
    // with the sign of the true sum.
    EXPECT_TRUE((MediaTime(max, 1) + MediaTime(max, 1)).isPositiveInfinity());
    EXPECT_TRUE((MediaTime(-max, 1) - MediaTime(max, 1)).isNegativeInfinity());
    // convertScale has to deliver the timescale asked for, so overflow cannot be avoided by
    // choosing a coarser one.
    EXPECT_TRUE(MediaTime(max, 1).convertScale(1'000'000'000).isPositiveInfinity());
    // Coprime large timescales have no common timescale that fits; the result is rounded, not wrong.
    const MediaTime mixed = MediaTime(1, 2'147'483'647) + MediaTime(1, 2'147'483'629);
    EXPECT_TRUE(mixed.hasBeenRounded());
    // The tolerance is one unit at the largest timescale a qint32 can hold.
    EXPECT_NEAR(mixed.seconds(), 1.0 / 2'147'483'647 + 1.0 / 2'147'483'629, 1.0 / 2'147'483'647);
}

TEST(MediaTime, InfinitiesAndOrdering)
{
    const MediaTime plus = MediaTime::positiveInfinity();
    const MediaTime minus = MediaTime::negativeInfinity();
    EXPECT_TRUE((plus + MediaTime(1, 1)).isPositiveInfinity());
    // Infinities that cancel have no meaningful sum, hence indefinite and not zero or invalid.
    EXPECT_TRUE((plus + minus).isIndefinite());
    EXPECT_TRUE((plus - plus).isIndefinite());
    EXPECT_TRUE((MediaTime(1, 1) - plus).isNegativeInfinity());
    // Together these lines fix a total order: negative infinity, numbers, indefinite, positive
    // infinity, invalid.
    EXPECT_LT(minus, MediaTime(-1'000'000, 1));
    EXPECT_LT(MediaTime(1'000'000, 1), MediaTime::indefinite());
    EXPECT_LT(MediaTime::indefinite(), plus);
    EXPECT_LT(plus, MediaTime::invalid());
    EXPECT_EQ(MediaTime(1, 2), MediaTime(500'000'000, 1'000'000'000));
    // The two differ by two thirds of a nanosecond, so the comparison has to be exact and must not
    // round one side to the other's timescale first.
    EXPECT_LT(MediaTime(1, 3), MediaTime(333'333'334, 1'000'000'000));
    EXPECT_LT(MediaTime(5, 1, 0), MediaTime(1, 1, 1)) << "epoch orders first";
    // Times of different epochs can be ordered but not added.
    EXPECT_FALSE((MediaTime(1, 1, 0) + MediaTime(1, 1, 1)).isValid());
}

TEST(MediaTime, SecondsBothWays)
{
    EXPECT_DOUBLE_EQ(MediaTime(3, 2).seconds(), 1.5);
    EXPECT_EQ(MediaTime::fromSeconds(1.5, 600), MediaTime(900, 600));
    EXPECT_EQ(MediaTime::fromSeconds(-0.25, 1000).value, -250);
    EXPECT_TRUE(MediaTime::fromSeconds(INFINITY, 600).isPositiveInfinity());
    EXPECT_FALSE(MediaTime::fromSeconds(NAN, 600).isValid());
    // 10^15 seconds at 10^9 per second would need 10^24 units, far above the qint64 limit of about
    // 9.2 * 10^18, so a coarser timescale is used and the time is marked as rounded.
    const MediaTime huge = MediaTime::fromSeconds(1e15, 1'000'000'000);
    EXPECT_TRUE(huge.hasBeenRounded());
    EXPECT_NEAR(huge.seconds(), 1e15, 1.0);
}

TEST(MediaTimeRange, EndAndContainment)
{
    const MediaTimeRange range{MediaTime(1, 1), MediaTime(2, 1)};
    EXPECT_TRUE(range.isValid());
    // The range starts at 1 and lasts 2, so it ends at 3. The start belongs to the range and the
    // end does not, which lets adjacent ranges meet without sharing a moment.
    EXPECT_EQ(range.end(), MediaTime(3, 1));
    EXPECT_TRUE(range.containsTime(MediaTime(1, 1)));
    EXPECT_FALSE(range.containsTime(MediaTime(3, 1)));
    EXPECT_FALSE((MediaTimeRange{MediaTime(0, 1), MediaTime(-1, 1)}).isValid());
}
