#include "platform/media/GstRef.h"
#include "platform/media/RecordingGate.h"

#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace platform;

namespace {

constexpr int Rate = 48000;
constexpr qint64 Ms = 1'000'000;

HostTime at(qint64 nanoseconds)
{
    return HostTime::fromNanoseconds(nanoseconds);
}

// A gate in a harness, fed 10 ms buffers of mono S16 audio whose samples hold their own index, so the
// output shows exactly which input samples were kept.
class GateHarness {
public:
    explicit GateHarness(bool audio = true)
        : timeline(std::make_shared<RecordingTimeline>())
    {
        const ElementRef gate =
            RecordingGate::create(timeline, [this](GstBuffer*, GstCaps*, HostTime hostTime) {
                if (onSample)
                    onSample(hostTime);
            });
        harness = gst_harness_new_with_element(gate.get(), "sink", "src_1");
        gst_harness_use_testclock(harness);
        gst_harness_set_src_caps_str(
            harness, audio ? "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"
                           : "video/x-raw,format=I420,width=64,height=48,framerate=30/1");
    }
    ~GateHarness() { gst_harness_teardown(harness); }

    void pushAudio(qint64 firstSample, int count)
    {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(count) * 2, nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        auto* samples = reinterpret_cast<qint16*>(map.data);
        for (int i = 0; i < count; ++i)
            samples[i] = qint16((firstSample + i) % 30000);
        gst_buffer_unmap(buffer, &map);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_int(guint64(firstSample), GST_SECOND, Rate);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(guint64(count), GST_SECOND, Rate);
        ASSERT_EQ(gst_harness_push(harness, buffer), GST_FLOW_OK);
    }

    void pushFrame(qint64 pts)
    {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 64 * 48 * 3 / 2, nullptr);
        GST_BUFFER_PTS(buffer) = guint64(pts);
        GST_BUFFER_DURATION(buffer) = guint64(33 * Ms);
        ASSERT_EQ(gst_harness_push(harness, buffer), GST_FLOW_OK);
    }

    // Every kept sample value in output order, and each output buffer's first sample position.
    struct Output {
        std::vector<qint16> samples;
        std::vector<qint64> positions;
        std::vector<qint64> pts;
        bool ended = false;
    };
    Output pull()
    {
        Output output;
        while (const BufferRef owned = BufferRef::adopt(gst_harness_try_pull(harness))) {
            GstBuffer* buffer = owned.get();
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_READ);
            const auto* samples = reinterpret_cast<const qint16*>(map.data);
            output.positions.push_back(
                qint64(gst_util_uint64_scale_round(GST_BUFFER_PTS(buffer), Rate, GST_SECOND)));
            output.pts.push_back(qint64(GST_BUFFER_PTS(buffer)));
            output.samples.insert(output.samples.end(), samples, samples + map.size / 2);
            gst_buffer_unmap(buffer, &map);
        }
        while (const EventRef event = EventRef::adopt(gst_harness_try_pull_event(harness)))
            output.ended = output.ended || GST_EVENT_TYPE(event.get()) == GST_EVENT_EOS;
        return output;
    }

    std::shared_ptr<RecordingTimeline> timeline;
    std::function<void(HostTime)> onSample;
    GstHarness* harness = nullptr;
};

HostTime sampleTime(qint64 sample)
{
    return at(qint64(gst_util_uint64_scale_int(guint64(sample), GST_SECOND, Rate)));
}

} // namespace

TEST(RecordingGate, KeepsExactSamplesAcrossStartPauseResumeStop)
{
    struct Case {
        qint64 start, pause, resume, stop;
    };
    // Boundaries inside buffers, on buffer edges, and a pause shorter than a buffer.
    const Case cases[] = {{1000, 5000, 9123, 20000}, {480, 4800, 9600, 14400}, {777, 2000, 2100, 3001}};
    for (const Case& c : cases) {
        GateHarness gate;
        ASSERT_TRUE(gate.timeline->start(1, sampleTime(c.start)));
        ASSERT_TRUE(gate.timeline->pause(sampleTime(c.pause)));
        ASSERT_TRUE(gate.timeline->resume(sampleTime(c.resume)));
        ASSERT_TRUE(gate.timeline->stop(sampleTime(c.stop)));
        for (qint64 first = 0; first < 24000; first += 480)
            gate.pushAudio(first, 480);
        const GateHarness::Output output = gate.pull();

        std::vector<qint16> expected;
        for (qint64 s = c.start; s < c.pause; ++s)
            expected.push_back(qint16(s));
        for (qint64 s = c.resume; s < c.stop; ++s)
            expected.push_back(qint16(s));
        EXPECT_EQ(output.samples, expected) << "start " << c.start;
        ASSERT_FALSE(output.positions.empty());
        EXPECT_EQ(output.positions.front(), 0);
        EXPECT_TRUE(output.ended);
    }
}

TEST(RecordingGate, CommandsFromTheSampleCallbackTakeEffectAtThatSample)
{
    GateHarness gate;
    std::optional<HostTime> startedAt;
    std::optional<HostTime> stoppedAt;
    gate.onSample = [&](HostTime hostTime) {
        if (!startedAt && hostTime >= at(30 * Ms))
            startedAt = gate.timeline->start(1, hostTime);
        else if (startedAt && !stoppedAt && hostTime >= at(70 * Ms))
            stoppedAt = gate.timeline->stop(hostTime);
    };
    for (qint64 first = 0; first < 9600; first += 480)
        gate.pushAudio(first, 480);
    const GateHarness::Output output = gate.pull();
    EXPECT_EQ(startedAt, at(30 * Ms));
    EXPECT_EQ(stoppedAt, at(70 * Ms));
    ASSERT_EQ(output.samples.size(), size_t(1920));
    EXPECT_EQ(output.samples.front(), 1440);
    EXPECT_TRUE(output.ended);
}

TEST(RecordingGate, HoldsBuffersUntilEveryBranchHasPassedThem)
{
    GateHarness gate;
    const int slowBranch = gate.timeline->addBranch();
    gate.timeline->noteSample(slowBranch, at(0));
    gate.pushAudio(0, 480);
    gate.pushAudio(480, 480);
    // The other branch, still at 0, may yet start a recording at 5 ms: nothing may be decided.
    ASSERT_TRUE(gate.timeline->start(1, at(5 * Ms)));
    gate.timeline->noteSample(slowBranch, at(30 * Ms));
    gate.pushAudio(960, 480);
    gate.pushAudio(1440, 480);
    const GateHarness::Output output = gate.pull();
    ASSERT_FALSE(output.samples.empty());
    EXPECT_EQ(output.samples.front(), 240);
}

TEST(RecordingGate, ABranchBehindTheOthersKeepsItsLateSamplesUntilItReachesTheStop)
{
    GateHarness gate;
    const int aheadBranch = gate.timeline->addBranch();
    ASSERT_TRUE(gate.timeline->start(1, at(0)));
    ASSERT_TRUE(gate.timeline->stop(sampleTime(9600)));
    // The other branch is so far ahead that this one no longer holds it up: the stop is decided.
    gate.timeline->noteSample(aheadBranch, at(2000 * Ms));
    for (qint64 first = 0; first < 4800; first += 480)
        gate.pushAudio(first, 480);
    const GateHarness::Output early = gate.pull();
    EXPECT_EQ(early.samples.size(), size_t(4800));
    EXPECT_FALSE(early.ended) << "samples before the stop are still to come";
    for (qint64 first = 4800; first < 14400; first += 480)
        gate.pushAudio(first, 480);
    const GateHarness::Output late = gate.pull();
    EXPECT_EQ(late.samples.size(), size_t(4800));
    EXPECT_TRUE(late.ended);
}

TEST(RecordingGate, VideoFramesKeepTheirOffsetsAndPausesCloseTheGap)
{
    GateHarness gate(false);
    ASSERT_TRUE(gate.timeline->start(1, at(40 * Ms)));
    ASSERT_TRUE(gate.timeline->pause(at(120 * Ms)));
    ASSERT_TRUE(gate.timeline->resume(at(200 * Ms)));
    ASSERT_TRUE(gate.timeline->stop(at(300 * Ms)));
    for (qint64 pts = 0; pts < 400 * Ms; pts += 33 * Ms)
        gate.pushFrame(pts);
    const GateHarness::Output output = gate.pull();
    // Frames at 66, 99 | 231, 264, 297 ms land at 26, 59 | 80+31, 80+64, 80+97 ms.
    const std::vector<qint64> expected{26 * Ms, 59 * Ms, 111 * Ms, 144 * Ms, 177 * Ms};
    EXPECT_EQ(output.pts, expected);
    EXPECT_TRUE(output.ended);
}

TEST(RecordingGate, UpstreamEndFinishesTheRecordingWithWhatWasKept)
{
    GateHarness gate;
    ASSERT_TRUE(gate.timeline->start(1, at(0)));
    for (qint64 first = 0; first < 4800; first += 480)
        gate.pushAudio(first, 480);
    gst_harness_push_event(gate.harness, gst_event_new_eos());
    const GateHarness::Output output = gate.pull();
    EXPECT_EQ(output.samples.size(), size_t(4800));
    EXPECT_TRUE(output.ended);
}
