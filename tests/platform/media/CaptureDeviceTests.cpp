/*
 * Checks how capture formats are read from GStreamer caps and which configuration changes a device
 * accepts. No camera is needed, as formats come from caps strings and each device is built from a
 * plain description with a null second argument. The format tests compare the parsed values. The
 * device tests follow the order lock, change, unlock, and the longest of them ends by turning the
 * active format back into caps.
 */
#include "platform/media/CaptureDevice.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Gives nothing for a string that does not parse or holds other than exactly one structure;
// otherwise the answer is fromCapsStructure's. The check before gst_init lets a test call this
// without set-up.
std::optional<CaptureDeviceFormat> formatFromCaps(const char* description)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    const auto caps = GstRef<GstCaps>::adopt(gst_caps_from_string(description));
    if (!caps || gst_caps_get_size(caps.get()) != 1)
        return std::nullopt;
    return CaptureDeviceFormat::fromCapsStructure(gst_caps_get_structure(caps.get(), 0));
}

// Each string must be one that formatFromCaps accepts, because its result is dereferenced here.
// Formats keep the order of the strings.
CaptureDevice cameraWithFormats(std::initializer_list<const char*> capsDescriptions)
{
    CaptureDevice::Description description{"camera-1", "Camera", MediaType::Video, {}, {}};
    for (const char* caps : capsDescriptions)
        description.formats << *formatFromCaps(caps);
    return CaptureDevice(description, nullptr);
}

} // namespace

TEST(CaptureDeviceFormat, ReadsSizeSubtypeAndFrameRateRanges)
{
    const auto listed = formatFromCaps("video/x-raw,format=YUY2,width=640,height=480,framerate={30/1,15/1}");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->mediaSubtype(), GST_MAKE_FOURCC('Y', 'U', 'Y', '2'));
    EXPECT_EQ(listed->dimensions(), (VideoDimensions{640, 480}));
    ASSERT_EQ(listed->videoSupportedFrameRateRanges().size(), 2);
    EXPECT_EQ(listed->videoSupportedFrameRateRanges()[1].maxFrameRate, 15.0);
    EXPECT_EQ(listed->videoSupportedFrameRateRanges()[1].minFrameDuration, MediaTime(1, 15));

    const auto ranged = formatFromCaps("image/jpeg,width=1280,height=720,framerate=[5/1,30000/1001]");
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->mediaSubtype(), GST_MAKE_FOURCC('M', 'J', 'P', 'G'));
    ASSERT_EQ(ranged->videoSupportedFrameRateRanges().size(), 1);
    // Durations are the reciprocals of rates, so the ends swap: the top rate 30000/1001 gives the
    // shortest duration, 1001/30000 s, and the bottom rate 5/1 the longest, 1/5 s.
    const FrameRateRange range = ranged->videoSupportedFrameRateRanges()[0];
    EXPECT_EQ(range.minFrameRate, 5.0);
    EXPECT_DOUBLE_EQ(range.maxFrameRate, 30000.0 / 1001.0);
    EXPECT_EQ(range.minFrameDuration, MediaTime(1001, 30000));
    EXPECT_EQ(range.maxFrameDuration, MediaTime(1, 5));
}

TEST(CaptureDeviceFormat, LeavesOutWhatIsNotAFixedVideoFormat)
{
    // The first gives its size as ranges, the second is audio, the third names no pixel format,
    // and the fourth is neither x-raw nor image/jpeg.
    for (const char* caps :
         {"video/x-raw,format=YUY2,width=[1,4096],height=[1,2160]", "audio/x-raw,rate=48000",
          "video/x-raw,width=640,height=480", "video/x-bayer,width=640,height=480"})
        EXPECT_FALSE(formatFromCaps(caps)) << caps;
}

TEST(CaptureDevice, ConfigurationNeedsTheLockAndAnOfferedFormatAndRate)
{
    CaptureDevice camera =
        cameraWithFormats({"video/x-raw,format=YUY2,width=640,height=480,framerate={30/1,15/1}",
                           "video/x-raw,format=YUY2,width=1920,height=1080,framerate=30/1"});
    const CaptureDeviceFormat large = camera.formats()[1];
    EXPECT_EQ(camera.activeFormat(), camera.formats()[0]);
    EXPECT_EQ(camera.activeVideoMinFrameDuration(), MediaTime(1, 30));

    EXPECT_FALSE(camera.setActiveFormat(large).ok());
    ASSERT_TRUE(camera.lockForConfiguration().ok());
    EXPECT_TRUE(camera.setActiveVideoMinFrameDuration(MediaTime(1, 15)).ok());
    EXPECT_TRUE(camera.setActiveFormat(large).ok());
    EXPECT_EQ(camera.activeVideoMinFrameDuration(), MediaTime(1, 30)); // the new format's own rate
    // The same duration passed a moment ago under the smaller format; the large one offers 30/1
    // alone.
    EXPECT_FALSE(camera.setActiveVideoMinFrameDuration(MediaTime(1, 15)).ok());
    EXPECT_FALSE(camera.setActiveFormat(*formatFromCaps("video/x-raw,format=NV12,width=8,height=8")).ok());
    camera.unlockForConfiguration();
    camera.unlockForConfiguration(); // unbalanced: harmless
    // The active format does offer 1/30, so only the missing lock can refuse it.
    EXPECT_FALSE(camera.setActiveVideoMinFrameDuration(MediaTime(1, 30)).ok());

    const CapsRef caps = camera.createActiveFormatCaps();
    const auto expected = GstRef<GstCaps>::adopt(
        gst_caps_from_string("video/x-raw,format=YUY2,width=1920,height=1080,framerate=30/1"));
    EXPECT_TRUE(gst_caps_is_equal(caps.get(), expected.get()));
}

TEST(CaptureDevice, ADisconnectedDeviceCannotBeLocked)
{
    CaptureDevice camera = cameraWithFormats({"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1"});
    camera.setConnected(false);
    const Status locked = camera.lockForConfiguration();
    ASSERT_FALSE(locked.ok());
    EXPECT_FALSE(locked.error().localizedDescription().isEmpty());
}
