/*
 * Checks work that is put off in time: DelayedAction queues a block once a delay has passed, and
 * ZQThrottlingDispatcher merges bursts of blocks and spaces out their runs. Most tests replace
 * real time with a manual clock, so time moves only where a test advances it. Seeing a block run
 * then takes two steps in order: advancing the clock fires the wait, and draining the main queue
 * executes what the wait put there. Throttled joins both steps and notes each run with its time.
 */
#include "foundation/DelayedAction.h"
#include "foundation/HostTimeTimescale.h"
#include "foundation/ZQThrottlingDispatcher.h"
#include "tests/support/MainQueue.h"
#include "tests/support/ManualHostClock.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

TEST(DelayedAction, RunsOnceOnTheTargetQueueAfterTheDeadlineEvenWhenDropped)
{
    ManualHostClock clock;
    int runs = 0;
    {
        auto made = DelayedAction::make(
            DispatchQueue::main(), 1.5, [&] { ++runs; }, clock);
        ASSERT_TRUE(made.ok());
    } // dropped: the scheduled wait keeps it
    // One millisecond short of the 1.5 second delay; the next advance lands exactly on the
    // deadline, which is enough to fire.
    clock.advance(1499ms);
    drainMainQueue();
    EXPECT_EQ(runs, 0);
    clock.advance(1ms);
    EXPECT_EQ(runs, 0) << "the block runs asynchronously on its queue";
    drainMainQueue();
    EXPECT_EQ(runs, 1);
    clock.advance(10s);
    drainMainQueue();
    EXPECT_EQ(runs, 1);
}

// Runs on the default clock, so it polls with waitUntil. A negative delay counts as one already
// over, and even then the block doesn't run inside make.
TEST(DelayedAction, ZeroAndNegativeDelaysRunOnTheMainQueueAfterTheCurrentItem)
{
    for (const double delay : {0.0, -4.0}) {
        bool ran = false;
        auto made = DelayedAction::make(DispatchQueue::main(), delay, [&] { ran = true; });
        ASSERT_TRUE(made.ok());
        EXPECT_FALSE(ran);
        EXPECT_TRUE(waitUntil([&] { return ran; })) << delay;
        EXPECT_FALSE(made.value()->isPending());
    }
}

// NaN and the infinities are no usable delay. 9.3e9 seconds is 9.3e18 nanoseconds, past the signed
// 64-bit limit of about 9.22e18, while 9.2e9 seconds still fits. The large negative value is
// refused for its size and not its sign, as -4 is accepted above.
TEST(DelayedAction, InvalidDelaysAreRefusedAndScheduleNothing)
{
    ManualHostClock clock;
    for (const double delay :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 9.3e9, -9.3e9}) {
        bool ran = false;
        auto made = DelayedAction::make(
            DispatchQueue::main(), delay, [&] { ran = true; }, clock);
        ASSERT_FALSE(made.ok()) << delay;
        EXPECT_EQ(made.error().domain(), PosixErrorDomain);
        clock.advance(std::chrono::hours(24 * 30));
        drainMainQueue();
        EXPECT_FALSE(ran);
    }
    EXPECT_TRUE(DelayedAction::make(
                    DispatchQueue::main(), 9.2e9, [] {}, clock)
                    .ok())
        << "fits 64 bits";
}

TEST(HostTimeTimescale, IsNanosecondsPerSecond)
{
    EXPECT_EQ(hostTimeTimescale(), 1e9);
}

// A dispatcher on the main queue driven by a manual clock; each run records the clock's time.
struct Throttled {
    explicit Throttled(long mode, double seconds = 1.0)
        : dispatcher(ZQThrottlingDispatcher::make(&DispatchQueue::main(), seconds, mode, clock).value())
    {}

    void submit(int tag)
    {
        // The time is read when the block runs, not when it is submitted, and dividing by 1ms
        // turns it into whole milliseconds since the start.
        dispatcher->dispatch([this, tag] { runs.push_back({tag, (clock.now() - start) / 1ms}); });
    }
    void advance(std::chrono::nanoseconds by)
    {
        clock.advance(by);
        drainMainQueue();
    }

    // Declared before the dispatcher, which is built with it, so the clock also outlives the
    // dispatcher.
    ManualHostClock clock;
    HostTime start = clock.now();
    std::unique_ptr<ZQThrottlingDispatcher> dispatcher;
    std::vector<std::pair<int, qint64>> runs;
};

using Runs = std::vector<std::pair<int, qint64>>;

TEST(ZQThrottlingDispatcher, BetweenStartsRunsTheLatestBlockAndSpacesStartsByTheInterval)
{
    Throttled t(ZQThrottlingModeBetweenStarts);
    t.submit(1);
    t.submit(2);
    t.submit(3);
    t.advance(0ms);
    // All three were submitted before the queue was drained, so the first run takes only the last
    // one, at time 0.
    EXPECT_EQ(t.runs, (Runs{{3, 0}}));
    t.submit(4);
    t.advance(999ms);
    EXPECT_EQ(t.runs.size(), 1u);
    t.advance(1ms);
    EXPECT_EQ(t.runs, (Runs{{3, 0}, {4, 1000}}));
    // One interval after the last start the timer finds nothing and the dispatcher goes idle; the next
    // block then runs at once.
    t.advance(1000ms);
    t.advance(500ms);
    t.submit(5);
    t.advance(0ms);
    // 1000 + 1000 + 500 puts the clock at 2500, and block 5 runs right there without waiting out
    // another interval.
    EXPECT_EQ(t.runs, (Runs{{3, 0}, {4, 1000}, {5, 2500}}));
}

TEST(ZQThrottlingDispatcher, BetweenExecutionsWaitsAnIntervalAfterARunEnds)
{
    Throttled t(ZQThrottlingModeBetweenExecutions);
    t.submit(1);
    t.clock.advance(0ms); // the run is now queued on the main queue but has not ended
    t.submit(2);
    t.submit(3);
    t.advance(0ms);
    EXPECT_EQ(t.runs, (Runs{{1, 0}}));
    t.advance(999ms);
    EXPECT_EQ(t.runs.size(), 1u);
    t.advance(1ms);
    EXPECT_EQ(t.runs, (Runs{{1, 0}, {3, 1000}})) << "only the last block submitted meanwhile runs";
    t.advance(1000ms); // fires once more with nothing to do: idle
    t.advance(3000ms);
    EXPECT_EQ(t.runs.size(), 2u);
    t.submit(4);
    t.advance(0ms);
    // 1000 + 1000 + 3000 gives 5000: after the idle spell the block runs at once.
    EXPECT_EQ(t.runs.back(), (std::pair<int, qint64>{4, 5000}));
}

TEST(ZQThrottlingDispatcher, AnUnknownModeIgnoresEveryBlock)
{
    // The dispatcher is still created for this mode, since the fixture takes its value; the blocks
    // are what get ignored.
    Throttled t(2);
    t.submit(1);
    t.advance(0ms);
    t.advance(5s);
    EXPECT_TRUE(t.runs.empty());
}

TEST(ZQThrottlingDispatcher, ReleasingDropsThePendingBlockAndLaterFiringsReachNothing)
{
    for (const long mode : {ZQThrottlingModeBetweenStarts, ZQThrottlingModeBetweenExecutions}) {
        Throttled t(mode);
        t.submit(1);
        t.advance(0ms);
        t.submit(2);
        // Block 2 is waiting for the interval to end at 1000. The advance afterwards goes well
        // past that, so a timer still holding on to the dispatcher would show up.
        t.dispatcher.reset();
        t.advance(10s);
        EXPECT_EQ(t.runs, (Runs{{1, 0}})) << mode;
    }
}

TEST(ZQThrottlingDispatcher, RefusesAMissingQueueAndIntervalsNotAboveZero)
{
    EXPECT_EQ(ZQThrottlingDispatcher::make(nullptr, 1.0).error().localizedDescription(), "queue != nil");
    // NaN is refused by the same condition, because any comparison with it is false.
    for (const double seconds : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(
            ZQThrottlingDispatcher::make(&DispatchQueue::main(), seconds).error().localizedDescription(),
            "seconds > 0.0")
            << seconds;
}

} // namespace
