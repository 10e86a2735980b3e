/*
 * Checks media clock arithmetic: a timebase read against a clock that stands still, the order of
 * system clock readings, and conversion between nanoseconds and rational media time. With the
 * clock fixed at ten seconds, each timebase reading is an exact number rather than a range.
 */
#include "platform/core/Timebase.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

class FixedClock final : public HostClock {
public:
    HostTime now() const override { return HostTime::fromNanoseconds(10'000'000'000); }
};

} // namespace

TEST(Timebase, ReadsAnchorPlusElapsedMasterTimeAtItsRate)
{
    FixedClock clock;
    auto created = Timebase::create(clock);
    ASSERT_TRUE(created.ok());
    const std::shared_ptr<Timebase> timebase = created.value();
    // The master clock reads 10 s and the anchor is 8 s, so two seconds have passed: 0 + 2 × 1.0 =
    // 2.
    timebase->setRateAndAnchorTime(1.0, MediaTime::zero(), MediaTime(8, 1));
    EXPECT_EQ(timebase->time(), MediaTime(2, 1));
    EXPECT_EQ(timebase->timeAtMasterTime(MediaTime(8, 1)), MediaTime::zero());
    // A second call replaces both rate and anchor: 10 + (10 - 8) × 2.0 = 14.
    timebase->setRateAndAnchorTime(2.0, MediaTime(10, 1), MediaTime(8, 1));
    EXPECT_EQ(timebase->time(), MediaTime(14, 1));
    EXPECT_DOUBLE_EQ(timebase->rate(), 2.0);
}

TEST(HostClock, SystemClockIsMonotonic)
{
    const HostClock& clock = HostClock::system();
    const HostTime first = clock.now();
    EXPECT_LE(first, clock.now());
    EXPECT_GT(first, HostTime());
}

TEST(HostTime, CountsSignedNanosecondsAndConvertsToMediaTime)
{
    const HostTime time = HostTime::fromNanoseconds(-1'500'000'000);
    EXPECT_EQ(time + 2s, HostTime::fromNanoseconds(500'000'000));
    EXPECT_EQ(HostTime() - time, 1500ms);
    EXPECT_EQ(time.mediaTime(), MediaTime(-3, 2));
    EXPECT_EQ(HostTime::mediaTime(250ms), MediaTime(1, 4));

    struct Case {
        MediaTime media;
        HostTime expected;
    };
    // The two thirds show rounding to the nearest nanosecond, one down and one up, where
    // truncation would end the second in 666. Infinity is clamped to the largest host time, and an
    // invalid time becomes zero.
    const Case cases[] = {
        {MediaTime(-3, 2), time},
        {MediaTime(1, 3), HostTime::fromNanoseconds(333'333'333)},
        {MediaTime(2, 3), HostTime::fromNanoseconds(666'666'667)},
        {MediaTime::positiveInfinity(), HostTime::max()},
        {MediaTime::invalid(), HostTime()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostTime::fromMediaTime(c.media), c.expected) << c.media.value << "/" << c.media.timescale;
}
