#include "platform/media/RecordingTimeline.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(RecordingTimeline, CommandsThatDoNotFitChangeNothing)
{
    RecordingTimeline timeline;
    EXPECT_FALSE(timeline.pause(10));
    EXPECT_FALSE(timeline.stop(10));
    ASSERT_TRUE(timeline.start(1, 100));
    EXPECT_FALSE(timeline.start(2, 110));
    EXPECT_FALSE(timeline.resume(120));
    ASSERT_TRUE(timeline.pause(200));
    EXPECT_FALSE(timeline.pause(210));
    EXPECT_TRUE(timeline.isPaused());
    ASSERT_TRUE(timeline.resume(300));
    ASSERT_TRUE(timeline.stop(400));
    EXPECT_FALSE(timeline.stop(500));
    EXPECT_FALSE(timeline.isRecording());
    EXPECT_EQ(timeline.recordedDuration(1000), 200);
}

TEST(RecordingTimeline, NeverRewritesADecidedPast)
{
    RecordingTimeline timeline;
    const int a = timeline.addBranch();
    const int b = timeline.addBranch();
    timeline.noteSample(b, 0);
    EXPECT_EQ(timeline.noteSample(a, 500), 0);
    EXPECT_EQ(timeline.noteSample(b, 300), 300);
    // A command for a time that both branches have passed lands just after the horizon.
    EXPECT_EQ(timeline.start(1, 100), 301);
    EXPECT_EQ(timeline.pause(50), 301);
}

TEST(RecordingTimeline, ASilentBranchStopsHoldingTheOthersUp)
{
    RecordingTimeline timeline;
    const int a = timeline.addBranch();
    const int b = timeline.addBranch();
    timeline.addBranch(); // never delivers
    timeline.noteSample(b, 0);
    EXPECT_EQ(timeline.noteSample(a, 500'000'000), 0);
    EXPECT_EQ(timeline.noteSample(a, 2'000'000'000), 2'000'000'000);
}

TEST(RecordingTimeline, KeptSpansMapToOutputTime)
{
    RecordingTimeline timeline;
    ASSERT_TRUE(timeline.start(1, 100));
    ASSERT_TRUE(timeline.pause(200));
    ASSERT_TRUE(timeline.resume(500));
    ASSERT_TRUE(timeline.stop(600));
    const auto spans = timeline.keptSpans(150, 550);
    ASSERT_EQ(spans.size(), size_t(2));
    EXPECT_EQ(spans[0].begin, 150);
    EXPECT_EQ(spans[0].end, 200);
    EXPECT_EQ(spans[0].outputBegin, 50);
    EXPECT_EQ(spans[1].begin, 500);
    EXPECT_EQ(spans[1].end, 550);
    EXPECT_EQ(spans[1].outputBegin, 100);
}
