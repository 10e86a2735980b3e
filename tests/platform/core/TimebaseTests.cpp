#include "platform/core/Timebase.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class FixedClock final : public HostClock {
public:
    quint64 now() const override { return ticks; }
    qint32 timescale() const override { return 3; }
    quint64 ticks = 30;
};

} // namespace

TEST(Timebase, ReadsAnchorPlusElapsedMasterTimeAtItsRate)
{
    FixedClock clock;
    auto created = Timebase::create(clock);
    ASSERT_TRUE(created.ok());
    const std::shared_ptr<Timebase> timebase = created.value();
    timebase->setRateAndAnchorTime(1.0, MediaTime::zero(), MediaTime(24, 3));
    EXPECT_EQ(timebase->time(), MediaTime(2, 1));
    EXPECT_EQ(timebase->timeAtMasterTime(MediaTime(24, 3)), MediaTime::zero());
    timebase->setRateAndAnchorTime(2.0, MediaTime(10, 1), MediaTime(24, 3));
    EXPECT_EQ(timebase->time(), MediaTime(14, 1));
    EXPECT_DOUBLE_EQ(timebase->rate(), 2.0);
}

TEST(HostClock, SystemClockIsMonotonicNanoseconds)
{
    const HostClock& clock = HostClock::system();
    EXPECT_EQ(clock.timescale(), 1'000'000'000);
    const quint64 first = clock.now();
    EXPECT_LE(first, clock.now());
    EXPECT_GT(first, 0u);
}
