#include "platform/media/RecordingTimeline.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

HostTime at(qint64 nanoseconds)
{
    return HostTime::fromNanoseconds(nanoseconds);
}

} // namespace

TEST(RecordingTimeline, CommandsThatDoNotFitChangeNothing)
{
    RecordingTimeline timeline;
    EXPECT_FALSE(timeline.pause(at(10)));
    EXPECT_FALSE(timeline.stop(at(10)));
    ASSERT_TRUE(timeline.start(1, at(100)));
    EXPECT_FALSE(timeline.start(2, at(110)));
    EXPECT_FALSE(timeline.resume(at(120)));
    ASSERT_TRUE(timeline.pause(at(200)));
    EXPECT_FALSE(timeline.pause(at(210)));
    EXPECT_TRUE(timeline.isPaused());
    ASSERT_TRUE(timeline.resume(at(300)));
    ASSERT_TRUE(timeline.stop(at(400)));
    EXPECT_FALSE(timeline.stop(at(500)));
    EXPECT_FALSE(timeline.isRecording());
    EXPECT_EQ(timeline.recordedDuration(at(1000)), 200ns);
}

TEST(RecordingTimeline, NeverRewritesADecidedPast)
{
    RecordingTimeline timeline;
    const int a = timeline.addBranch();
    const int b = timeline.addBranch();
    timeline.noteSample(b, at(0));
    EXPECT_EQ(timeline.noteSample(a, at(500)), at(0));
    EXPECT_EQ(timeline.noteSample(b, at(300)), at(300));
    // A command for a time that both branches have passed lands just after the horizon.
    EXPECT_EQ(timeline.start(1, at(100)), at(301));
    EXPECT_EQ(timeline.pause(at(50)), at(301));
}

TEST(RecordingTimeline, ASilentBranchStopsHoldingTheOthersUp)
{
    RecordingTimeline timeline;
    const int a = timeline.addBranch();
    const int b = timeline.addBranch();
    timeline.addBranch(); // never delivers
    timeline.noteSample(b, at(0));
    EXPECT_EQ(timeline.noteSample(a, at(500'000'000)), at(0));
    EXPECT_EQ(timeline.noteSample(a, at(2'000'000'000)), at(2'000'000'000));
}

TEST(RecordingTimeline, KeptSpansMapToOutputTime)
{
    RecordingTimeline timeline;
    ASSERT_TRUE(timeline.start(1, at(100)));
    ASSERT_TRUE(timeline.pause(at(200)));
    ASSERT_TRUE(timeline.resume(at(500)));
    ASSERT_TRUE(timeline.stop(at(600)));
    const auto spans = timeline.keptSpans(at(150), at(550));
    ASSERT_EQ(spans.size(), size_t(2));
    EXPECT_EQ(spans[0].begin, at(150));
    EXPECT_EQ(spans[0].end, at(200));
    EXPECT_EQ(spans[0].outputBegin, 50ns);
    EXPECT_EQ(spans[1].begin, at(500));
    EXPECT_EQ(spans[1].end, at(550));
    EXPECT_EQ(spans[1].outputBegin, 100ns);
}

// An empty span once ended the recording's spans: a pause and a resume at the start's own instant left
// nothing recorded, and a movie without a single sample.
TEST(RecordingTimeline, APauseAndResumeAtOneInstantLeaveTheRestKept)
{
    struct Case {
        const char* name;
        qint64 pauseAndResume;
    };
    for (const Case& c : {Case{"at the start", 100}, Case{"mid-way", 300}}) {
        RecordingTimeline timeline;
        ASSERT_TRUE(timeline.start(1, at(100)));
        ASSERT_TRUE(timeline.pause(at(c.pauseAndResume)));
        ASSERT_TRUE(timeline.resume(at(c.pauseAndResume)));
        ASSERT_TRUE(timeline.stop(at(600)));
        EXPECT_EQ(timeline.recordedDuration(at(1000)), 500ns) << c.name;
        const auto spans = timeline.keptSpans(at(0), at(1000));
        ASSERT_FALSE(spans.empty()) << c.name;
        EXPECT_EQ(spans.back().end, at(600)) << c.name;
        EXPECT_EQ(spans.back().outputBegin, std::chrono::nanoseconds(c.pauseAndResume - 100)) << c.name;
    }
}
