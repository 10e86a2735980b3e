/*
 * Checks how AudioChunkGatherer joins short blocks of audio into longer buffers and hands them to
 * a callback. The first test runs a table of block sizes and gives each sample its place in the
 * run as its value, so a buffer's first sample tells which start time and discontinuity mark the
 * buffer must carry. The second test calls clear and handOnGathered between additions. Both record
 * what the callback receives and compare the records afterwards.
 */
#include "platform/media/AudioChunkGatherer.h"
#include "platform/media/MediaFramework.h"

#include <gtest/gtest.h>
#include <numeric>
#include <set>
#include <vector>

using namespace platform;

namespace {

constexpr int Rate = 1000; // a frame a millisecond
// Three blocks of 10 make 30, which is too few; the fourth brings the buffer to 40, and it goes
// on.
constexpr gsize MinimumFrames = 35;
constexpr GstClockTime Gap = GST_SECOND; // between the frames before and after a discontinuity

struct Case {
    const char* name;
    std::vector<gsize> chunks;
    // Indices into chunks. A block listed here starts Gap later than the block before it ended.
    std::set<size_t> discontinuousChunks;
    std::vector<gsize> expectedBuffers; // frames of each buffer handed on
};

struct HandedOn {
    std::vector<qint16> samples;
    GstClockTime pts;
    GstClockTime duration;
    bool discontinuous;
};

} // namespace

TEST(AudioChunkGatherer, HandsOnEverySampleOnceAtItsTimeInBuffersOfTheMinimum)
{
    MediaFramework::initialize();
    const std::vector<Case> cases{
        {"blocks of 10 make buffers of 40", {10, 10, 10, 10, 10, 10, 10, 10, 10}, {}, {40, 40}},
        {"blocks of the minimum or more go on alone", {35, 100, 40}, {}, {35, 100, 40}},
        {"a long block after a short one hands the short one on first", {20, 20, 10, 100}, {}, {40, 10, 100}},
        {"blocks that fit beside the gathered go with them", {34, 30, 20}, {}, {64}},
        {"a block that does not fit hands on the gathered first", {34, 40}, {}, {34, 40}},
        {"a discontinuity hands on what was gathered", {10, 10, 10, 10, 10, 10}, {2}, {20, 40}},
        {"a discontinuous long block", {10, 50, 10, 30}, {1, 2}, {10, 50, 40}},
        {"the first block marks its buffer", {5, 30}, {0}, {35}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AudioChunkGatherer gatherer(sizeof(qint16), Rate, MinimumFrames);
        std::vector<HandedOn> handedOn;
        std::vector<qint16> added;
        std::vector<GstClockTime> timeOfSample; // by the value of each sample
        std::set<qint16> discontinuousSamples;
        GstClockTime next = 0;
        for (size_t index = 0; index < test.chunks.size(); ++index) {
            const bool discontinuous = test.discontinuousChunks.count(index) > 0;
            // The gap is added before the samples are timed. With blocks of 10 and a discontinuity
            // at index 2, sample 20 lies at 20 ms + 1 s = 1.02 s, and a new buffer must start
            // there.
            if (discontinuous)
                next += Gap;
            std::vector<qint16> chunk(test.chunks[index]);
            // Numbering continues across blocks: after two blocks of 20 the third starts at 40.
            // The longest case has 175 samples, well within qint16.
            std::iota(chunk.begin(), chunk.end(), qint16(added.size()));
            if (discontinuous)
                discontinuousSamples.insert(chunk.front());
            for (gsize frame = 0; frame < chunk.size(); ++frame)
                timeOfSample.push_back(next + frame * GST_SECOND / Rate);
            gatherer.add(reinterpret_cast<const guint8*>(chunk.data()), chunk.size(), next, discontinuous,
                         [&](BufferRef buffer) {
                             GstMapInfo map;
                             // A failed assertion leaves only this lambda; the buffer is then
                             // missing from handedOn and the sizes below differ.
                             ASSERT_TRUE(gst_buffer_map(buffer.get(), &map, GST_MAP_READ));
                             const auto* samples = reinterpret_cast<const qint16*>(map.data);
                             // The samples are copied because the mapped memory may not be read
                             // after the unmap.
                             handedOn.push_back(
                                 {{samples, samples + map.size / sizeof(qint16)},
                                  GST_BUFFER_PTS(buffer.get()),
                                  GST_BUFFER_DURATION(buffer.get()),
                                  GST_BUFFER_FLAG_IS_SET(buffer.get(), GST_BUFFER_FLAG_DISCONT)});
                             gst_buffer_unmap(buffer.get(), &map);
                         });
            added.insert(added.end(), chunk.begin(), chunk.end());
            next += chunk.size() * GST_SECOND / Rate;
        }

        std::vector<gsize> sizes;
        std::vector<qint16> handedSamples;
        for (const HandedOn& buffer : handedOn) {
            ASSERT_FALSE(buffer.samples.empty());
            sizes.push_back(buffer.samples.size());
            handedSamples.insert(handedSamples.end(), buffer.samples.begin(), buffer.samples.end());
            const qint16 first = buffer.samples.front();
            EXPECT_EQ(buffer.pts, timeOfSample[size_t(first)]) << "buffer from sample " << first;
            EXPECT_EQ(buffer.duration, buffer.samples.size() * GST_SECOND / Rate);
            EXPECT_EQ(buffer.discontinuous, discontinuousSamples.count(first) > 0) << "sample " << first;
        }
        // For {34, 30, 20} the first two leave as 64 and the last 20 stay gathered, so one size is
        // expected.
        EXPECT_EQ(sizes, test.expectedBuffers);
        // In order, none twice, none left out: the samples still gathered are the newest.
        ASSERT_LE(handedSamples.size(), added.size());
        EXPECT_TRUE(std::equal(handedSamples.begin(), handedSamples.end(), added.begin()));
        EXPECT_LT(added.size() - handedSamples.size(), MinimumFrames);
    }
}

TEST(AudioChunkGatherer, ForgetsOrHandsOnWhatWasGatheredWhenAsked)
{
    MediaFramework::initialize();
    AudioChunkGatherer gatherer(sizeof(qint16), Rate, MinimumFrames);
    std::vector<std::pair<GstClockTime, gsize>> handedOn; // start and bytes
    const auto handoff = [&](BufferRef buffer) {
        handedOn.emplace_back(GST_BUFFER_PTS(buffer.get()), gst_buffer_get_size(buffer.get()));
    };
    const std::vector<qint16> chunk(20, 1);
    const auto* data = reinterpret_cast<const guint8*>(chunk.data());
    gatherer.add(data, chunk.size(), 0, false, handoff);
    gatherer.clear();
    // Had clear kept the first 20 frames, this discontinuity would hand them on as a buffer
    // starting at 0.
    gatherer.add(data, chunk.size(), GST_SECOND, true, handoff);
    gatherer.add(data, chunk.size(), GST_SECOND + 20 * GST_MSECOND, false, handoff);
    gatherer.add(data, chunk.size(), GST_SECOND + 40 * GST_MSECOND, false, handoff);
    gatherer.handOnGathered(handoff);
    // Nothing is gathered any more, so this second call must not add an entry.
    gatherer.handOnGathered(handoff);
    // Frames are 2 bytes: 20 + 20 frames reach the minimum and leave as 80 bytes, and the last 20
    // leave as 40 when asked for.
    const std::vector<std::pair<GstClockTime, gsize>> expected{{GST_SECOND, 80},
                                                               {GST_SECOND + 40 * GST_MSECOND, 40}};
    EXPECT_EQ(handedOn, expected);
}
