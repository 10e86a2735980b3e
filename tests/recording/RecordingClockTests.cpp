/*
 * Checks how RecordingClock turns start, pause, resume and stop entries into a state and a
 * recording time. start() creates the timebase, entries are added with the host time they happened
 * at, and state() and isRunning() answer for whichever host time is passed. A reading at an
 * entry's own host time still shows what held before it, and paused time does not count. The
 * manual host clock moves only when a test advances it, so results can be compared to the
 * nanosecond. The last test covers CaptureAction, which pairs a kind with a host time.
 */
#include "recording/CaptureAction.h"
#include "recording/RecordingClock.h"
#include "tests/support/ManualHostClock.h"

#include <gtest/gtest.h>

using platform::MediaTime;
using Action = RecordingClock::Action;
using State = RecordingClock::State;

namespace {

using namespace std::chrono_literals;
using platform::HostTime;

// Uses the nanosecond timescale of the clock's readings, so 0.25 gives a value of 250'000'000.
// Anything below a nanosecond is cut off.
MediaTime seconds(double value)
{
    return MediaTime(qint64(value * 1e9), 1'000'000'000);
}

// A recording clock on a manual host clock, with host times counted from the clock's start.
struct Timeline {
    Timeline()
        : clock(hostClock)
        , start(hostClock.now())
    {}

    // Negative values give host times before the start.
    HostTime at(double secondsAfterStart) const
    {
        return start + std::chrono::nanoseconds(qint64(secondsAfterStart * 1e9));
    }

    // The order of declaration matters: hostClock must exist before clock is given it and before
    // start reads it.
    ManualHostClock hostClock;
    RecordingClock clock;
    const HostTime start;
};

} // namespace

TEST(RecordingClock, StartPauseResumeStopTimeline)
{
    Timeline timeline;
    ASSERT_TRUE(timeline.clock.start(timeline.start).ok());
    // Each entry is taken at the host clock's time, as the session does; the clock moves in whole seconds.
    const auto add = [&](Action action, int secondsAfterStart) {
        // advance takes a step, so the distance from the current time to the wanted one is passed;
        // the calls below go in time order.
        timeline.hostClock.advance(timeline.at(secondsAfterStart) - timeline.hostClock.now());
        // The host time is read while syncLock is held, so no other holder of the lock can come
        // between taking the time and adding the entry.
        timeline.clock.syncLock.withLock([&] { timeline.clock.addEntry(action, timeline.hostClock.now()); });
    };
    add(Action::start, 0);
    add(Action::pause, 2);
    add(Action::resume, 5);
    add(Action::stop, 9);

    const auto& entries = timeline.clock.entries();
    // Stops the test on a wrong count, because the loop below indexes the four expected times by
    // entry.
    ASSERT_EQ(entries.size(), 4u);
    // The pause from 2 to 5 adds nothing, so resume stays at 2 and stop comes at 9 - 3 = 6.
    const double expectedTimes[] = {0, 2, 2, 6};
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_DOUBLE_EQ(entries[i].recordingTime.seconds(), expectedTimes[i]) << "entry " << i;
    EXPECT_TRUE(timeline.clock.hasStopEntry());

    struct Expected {
        double at;
        State state;
        double time;
        bool running;
    };
    // At 0, 5 and 9 an entry falls on the reading itself and does not count yet: not started,
    // paused at 2, running at 6. At 7 the time is 7 - 3 = 4. After the stop the state remains
    // running with the time held at 6, and only isRunning tells that the recording has ended.
    const Expected readings[] = {
        {-1, State::notStarted, 0, false}, {0, State::notStarted, 0, false}, {1, State::running, 1, true},
        {3, State::paused, 2, false},      {5, State::paused, 2, false},     {7, State::running, 4, true},
        {9, State::running, 6, true},      {20, State::running, 6, false},
    };
    for (const Expected& expected : readings) {
        const HostTime host = timeline.at(expected.at);
        const RecordingClock::Reading reading = timeline.clock.state(host);
        EXPECT_EQ(reading.state, expected.state) << "at " << expected.at << " s";
        EXPECT_EQ(reading.time, seconds(expected.time)) << "at " << expected.at << " s";
        EXPECT_EQ(reading.time.timescale, 1'000'000'000);
        EXPECT_EQ(timeline.clock.isRunning(host), expected.running) << "at " << expected.at << " s";
    }
}

TEST(RecordingClock, ExactStartBoundaryAndOneTickLater)
{
    Timeline timeline;
    ASSERT_TRUE(timeline.clock.start(timeline.start).ok());
    timeline.clock.addEntry(Action::start, timeline.start);
    const RecordingClock::Reading atStart = timeline.clock.state(timeline.start);
    EXPECT_EQ(atStart.state, State::notStarted);
    EXPECT_EQ(atStart.time, MediaTime(0, 1'000'000'000));
    EXPECT_FALSE(timeline.clock.isRunning(timeline.start));

    // A single nanosecond past the start is enough for the running state, and the time is exactly
    // that nanosecond.
    const RecordingClock::Reading oneTick = timeline.clock.state(timeline.start + 1ns);
    EXPECT_EQ(oneTick.state, State::running);
    EXPECT_EQ(oneTick.time, MediaTime(1, 1'000'000'000));
    EXPECT_TRUE(timeline.clock.isRunning(timeline.start + 1ns));
    EXPECT_EQ(timeline.clock.state(timeline.start + 1s).time, seconds(1));
}

TEST(RecordingClock, ImmediateStopFreezesTheRunningTime)
{
    Timeline timeline;
    ASSERT_TRUE(timeline.clock.start(timeline.start).ok());
    timeline.clock.addEntry(Action::start, timeline.start);
    timeline.clock.addEntry(Action::stop, timeline.at(0.25));
    // The first reading falls on the stop itself and the others after it; all three give 0.25 s.
    for (const double later : {0.25, 0.26, 100.0}) {
        const RecordingClock::Reading reading = timeline.clock.state(timeline.at(later));
        EXPECT_EQ(reading.state, State::running);
        EXPECT_EQ(reading.time, seconds(0.25));
    }
    EXPECT_FALSE(timeline.clock.isRunning(timeline.at(0.26)));
    EXPECT_EQ(timeline.clock.entries().back().recordingTime, MediaTime(250'000'000, 1'000'000'000));
}

TEST(RecordingClock, WithoutATimebaseNothingHasStarted)
{
    // start() is not called in this test. Entries are still accepted, but without a timebase they
    // do not affect the readings, not even the one after the pause.
    Timeline timeline;
    timeline.clock.addEntry(Action::start, timeline.start);
    timeline.clock.addEntry(Action::pause, timeline.at(1));
    for (const double at : {0.0, 0.5, 2.0}) {
        EXPECT_EQ(timeline.clock.state(timeline.at(at)).state, State::notStarted);
        EXPECT_EQ(timeline.clock.state(timeline.at(at)).time, MediaTime(0, 1'000'000'000));
        EXPECT_FALSE(timeline.clock.isRunning(timeline.at(at)));
    }
}

TEST(RecordingClock, StartSetsTheTimebaseAnchorAndOffset)
{
    Timeline timeline;
    // The host clock is 2 s past the time handed to start(), so the anchor is that earlier time
    // and the offset is the 2 s since then.
    timeline.hostClock.advance(2s);
    ASSERT_TRUE(timeline.clock.start(timeline.start).ok());
    EXPECT_EQ(timeline.clock.masterTimebaseAnchorTime(), timeline.start);
    EXPECT_EQ(timeline.clock.masterTimebaseOffset(), MediaTime(2, 1));
    ASSERT_TRUE(timeline.clock.masterTimebase());
    EXPECT_EQ(timeline.clock.masterTimebase()->time(), MediaTime(2, 1));
}

TEST(RecordingClock, AFailedTimebaseLeavesTheClockUnstarted)
{
    constexpr qint64 Status = -12753;
    ManualHostClock hostClock;
    // The second argument replaces the way the timebase is made, here with a function that fails.
    RecordingClock clock(
        hostClock, [](const platform::HostClock&) -> platform::Result<std::shared_ptr<platform::Timebase>> {
            return platform::Error(QStringLiteral("com.apple.coremedia"), Status, {});
        });
    const platform::Status started = clock.start(hostClock.now());
    ASSERT_FALSE(started.ok());
    // Domain and code come from the underlying error, while the description is the clock's own and
    // the failure reason includes the code.
    EXPECT_EQ(started.error().domain(), "com.apple.coremedia");
    EXPECT_EQ(started.error().localizedDescription(), "The master timebase could not be created.");
    EXPECT_EQ(started.error().localizedFailureReason(),
              QStringLiteral("The function 'CMTimebaseCreateWithMasterClock' failed with error code %1.")
                  .arg(started.error().code()));
    EXPECT_EQ(started.error().code(), Status);
    EXPECT_FALSE(clock.masterTimebase());
    // An entry after the failed start changes nothing, just as on a clock that was not started.
    clock.addEntry(Action::start, hostClock.now());
    EXPECT_EQ(clock.state(hostClock.now() + 5ns).state, State::notStarted);
}

TEST(CaptureAction, CarriesItsKindAndHostTime)
{
    // A negative host time has to come through unchanged.
    const HostTime at = HostTime::fromNanoseconds(-7);
    EXPECT_EQ(CaptureAction::pause(at).kind, CaptureAction::Kind::pause);
    EXPECT_EQ(CaptureAction::stop(at).hostTime, at);
    EXPECT_EQ(sizeof(CaptureAction::Kind), 1u);
    // Both actions have the same host time, so the kind alone must make them unequal.
    EXPECT_NE(CaptureAction::start(at), CaptureAction::resume(at));
}
