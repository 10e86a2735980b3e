#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/PackedFrameHalver.h"

#include <QColor>
#include <gtest/gtest.h>
#include <random>

using namespace platform;

namespace {

// Rows 0-1 at full scale (the brightest blue overflows 16 bits before it is clamped), rows 2-3 at zero,
// the rest noise, so that neighbouring pixels differ and a pixel put in the wrong place shows.
BufferRef testFrame(const GstVideoInfo& info)
{
    BufferRef buffer = BufferRef::adopt(gst_buffer_new_allocate(nullptr, info.size, nullptr));
    GstMapInfo map;
    gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE);
    std::mt19937 random(7);
    const auto stride = gsize(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    for (gsize byte = 0; byte < map.size; ++byte) {
        const gsize row = byte / stride;
        map.data[byte] = row < 2 ? 255 : row < 4 ? 0 : uint8_t(random());
    }
    gst_buffer_unmap(buffer.get(), &map);
    return buffer;
}

QImage halved(const GstVideoInfo& info, GstBuffer* buffer, PackedFrameHalver::Instructions instructions)
{
    GstVideoInfo mapped = info;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &mapped, buffer, GST_MAP_READ))
        return {};
    QImage image(info.width / 2, info.height / 2, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    PackedFrameHalver::halve(frame, image, instructions);
    gst_video_frame_unmap(&frame);
    return image;
}

} // namespace

// The vectorised rows are written by hand, sixteen pixels at a time: they must give the portable rows'
// pixels exactly, in every layout, matrix and range, also in the columns left over at a row's end.
TEST(PackedFrameHalver, TheVectorisedRowsGiveThePortableRowsPixels)
{
    if (!PackedFrameHalver::supports(PackedFrameHalver::Instructions::avx2))
        GTEST_SKIP() << "This processor has no AVX2.";
    MediaFramework::initialize();
    struct Colorimetry {
        const char* name;
        GstVideoColorRange range;
    };
    const Colorimetry colorimetries[] = {{"bt709", GST_VIDEO_COLOR_RANGE_16_235},
                                         {"bt601", GST_VIDEO_COLOR_RANGE_0_255},
                                         {"bt2020", GST_VIDEO_COLOR_RANGE_16_235}};
    for (const GstVideoFormat format : {GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY, GST_VIDEO_FORMAT_YVYU})
        for (const Colorimetry& colorimetry : colorimetries)
            for (const int width : {30, 64, 686}) { // half: all left over, two whole blocks, 21 and 7
                SCOPED_TRACE(std::string(gst_video_format_to_string(format)) + " " + colorimetry.name + " " +
                             std::to_string(width));
                GstVideoInfo info;
                gst_video_info_set_format(&info, format, guint(width), 12);
                ASSERT_TRUE(gst_video_colorimetry_from_string(&info.colorimetry, colorimetry.name));
                info.colorimetry.range = colorimetry.range;
                ASSERT_TRUE(PackedFrameHalver::canHalve(info));
                const BufferRef frame = testFrame(info);
                const QImage portable = halved(info, frame.get(), PackedFrameHalver::Instructions::portable);
                const QImage vectorised = halved(info, frame.get(), PackedFrameHalver::Instructions::avx2);
                ASSERT_FALSE(portable.isNull());
                EXPECT_EQ(vectorised, portable);
                // Every pixel written, the last too.
                EXPECT_NE(portable.pixel(portable.width() - 1, portable.height() - 1),
                          QColor(Qt::magenta).rgb());
            }
}
