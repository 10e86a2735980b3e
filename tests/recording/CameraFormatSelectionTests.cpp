/*
 * Feeds camera formats written as GStreamer caps strings to the zq_ functions and checks which
 * format, frame rate or frame duration they pick. format() parses each string into a
 * CaptureDeviceFormat, so no camera is needed. The table test makes one choice per row and names
 * the winner by its index. Its rows show codec filtering, a preference for the exact size, and
 * otherwise a choice between sizes by the options or the frame rate. The second test covers the
 * rate functions on their own.
 */
#include "platform/media/MediaFramework.h"
#include "recording/TobrenixAdditions.h"

#include <gtest/gtest.h>

using namespace TobrenixAdditions;
using platform::CaptureDeviceFormat;
using platform::MediaTime;
using platform::VideoDimensions;

namespace {

// A format as a camera's caps describe it, e.g. "video/x-raw, format=YUY2, width=1920, height=1080,
// framerate={ 30/1, 15/1 }".
CaptureDeviceFormat format(const char* caps)
{
    // GStreamer has to be initialised before its structures can be parsed; doing it here spares
    // the tests a setup step.
    platform::MediaFramework::initialize();
    GstStructure* structure = gst_structure_from_string(caps, nullptr);
    EXPECT_NE(structure, nullptr) << caps;
    const auto made = CaptureDeviceFormat::fromCapsStructure(structure);
    // The parser hands over a new structure that belongs to this function, so it is freed once the
    // format has been made from it.
    gst_structure_free(structure);
    EXPECT_TRUE(made.has_value()) << caps;
    return made.value_or(CaptureDeviceFormat());
}

// GST_MAKE_FOURCC puts the first character in the lowest byte, so YUY2 is 0x32595559.
const quint32 YUY2 = GST_MAKE_FOURCC('Y', 'U', 'Y', '2');
const quint32 MJPG = GST_MAKE_FOURCC('M', 'J', 'P', 'G');

// The rows are filled in by position, so a field added in the middle or moved here shifts the
// values of the rows below.
struct Case {
    const char* name;
    std::vector<const char*> formats;
    VideoDimensions wanted;
    double rate;
    quint32 codec;
    quint32 options;
    int expected; // index into formats, -1 for none
};

} // namespace

TEST(CameraFormatSelection, ChoosesTheBestFormat)
{
    const char* hd720 = "video/x-raw, format=YUY2, width=1280, height=720, framerate=30/1";
    const char* hd1080at15 = "video/x-raw, format=YUY2, width=1920, height=1080, framerate=15/1";
    const char* hd1080at30 = "video/x-raw, format=YUY2, width=1920, height=1080, framerate=30/1";
    const char* hd1080mjpg = "image/jpeg, width=1920, height=1080, framerate=30/1";
    const char* vga = "video/x-raw, format=YUY2, width=640, height=480, framerate={ 30/1, 15/1 }";
    const char* wide = "video/x-raw, format=YUY2, width=2560, height=1440, framerate=[ 50/1, 60/1 ]";
    // In the two rows without a preference the rate decides. For 30, the 720 format matches while
    // the wide one starts at 50, so 720 wins. For 55, the wide range contains the rate while the
    // other format is 40 away, so the wide one wins. In the row with both widths above 320, the
    // 640 format is the nearer and wins even with options 1.
    const std::vector<Case> cases{
        {"exact size, first that supports the rate",
         {hd720, hd1080at15, hd1080at30},
         {1920, 1080},
         30,
         0,
         10,
         2},
        {"exact size, none supports: nearest rate", {hd1080at15, hd720}, {1920, 1080}, 30, 0, 10, 0},
        {"no larger size: the smaller whatever the options", {hd720, hd1080at30}, {2560, 1440}, 30, 0, 10, 1},
        {"no larger size, prefer smaller", {hd720, hd1080at30}, {2560, 1440}, 30, 0, 1, 1},
        {"between sizes, prefer larger", {hd720, hd1080at30}, {1600, 900}, 30, 0, 10, 1},
        {"between sizes, prefer smaller", {hd720, hd1080at30}, {1600, 900}, 30, 0, 1, 0},
        {"between sizes, no preference: nearer rate", {hd720, wide}, {1920, 1080}, 30, 0, 0, 0},
        {"between sizes, no preference, larger nearer", {hd1080at15, wide}, {2000, 1000}, 55, 0, 0, 1},
        {"codec filters", {hd1080at30, hd1080mjpg}, {1920, 1080}, 30, MJPG, 10, 1},
        {"codec no format has", {hd1080at30}, {1920, 1080}, 30, GST_MAKE_FOURCC('H', '2', '6', '4'), 10, -1},
        {"codec 0 never filters", {hd1080mjpg}, {1920, 1080}, 30, 0, 10, 0},
        {"every width above: larger", {hd720, vga}, {320, 240}, 30, 0, 1, 1},
        {"ranges of a list", {vga}, {640, 480}, 15, YUY2, 0, 0},
    };
    for (const Case& test : cases) {
        QList<CaptureDeviceFormat> formats;
        for (const char* caps : test.formats)
            formats << format(caps);
        const auto chosen =
            zq_bestFormatForDimensions(formats, test.wanted, test.rate, test.codec, test.options);
        if (test.expected < 0) {
            EXPECT_FALSE(chosen.has_value()) << test.name;
            continue;
        }
        ASSERT_TRUE(chosen.has_value()) << test.name;
        // Compared by value, so the formats of a row must differ from one another for the index to
        // identify the winner.
        EXPECT_EQ(*chosen, formats[test.expected]) << test.name;
    }
}

TEST(CameraFormatSelection, FrameRateAndDurationClosestToTheWantedOne)
{
    const CaptureDeviceFormat split = format(
        "video/x-raw, format=YUY2, width=640, height=480, framerate={ [ 15/1, 25/1 ], [ 50/1, 60/1 ] }");
    // 30 is 5 from 25 and 20 from 50, so 25 wins. 40 is 15 from 25 and 10 from 50, so 50 wins.
    // 37.5 is 12.5 from both. 20 lies inside a range and comes back as it is.
    EXPECT_EQ(zq_frameRateClosestTo(split, 30), 25);
    EXPECT_EQ(zq_frameRateClosestTo(split, 40), 50);
    EXPECT_EQ(zq_frameRateClosestTo(split, 37.5), 50) << "a tie gives the higher rate";
    EXPECT_EQ(zq_frameRateClosestTo(split, 20), 20);
    EXPECT_EQ(zq_maximumFrameRate(split), 60);

    // 1/30 s written as 100/3000, so that the wanted duration handed back unchanged can be told
    // from one taken from the format.
    const MediaTime thirtieth(100, 3000);
    const CaptureDeviceFormat at30 =
        format("video/x-raw, format=YUY2, width=640, height=480, framerate=30/1");
    const MediaTime unchanged = zq_frameDurationClosestTo(at30, thirtieth);
    EXPECT_EQ(unchanged.value, 100);
    EXPECT_EQ(unchanged.timescale, 3000);
    const CaptureDeviceFormat at24 =
        format("video/x-raw, format=YUY2, width=640, height=480, framerate=24/1");
    // At 24 frames per second a frame lasts 1/24 s, longer than the wanted 1/30 s, so the result
    // is the format's own minimum duration.
    const MediaTime limited = zq_frameDurationClosestTo(at24, thirtieth);
    EXPECT_EQ(limited, at24.videoSupportedFrameRateRanges().first().minFrameDuration);
    EXPECT_DOUBLE_EQ(limited.seconds(), 1.0 / 24);

    // A default-made format offers no rates: the maximum is then zero and the duration invalid,
    // which callers can test for.
    const CaptureDeviceFormat none;
    EXPECT_EQ(zq_maximumFrameRate(none), 0.0);
    EXPECT_FALSE(zq_frameDurationClosestTo(none, thirtieth).isValid());
}
