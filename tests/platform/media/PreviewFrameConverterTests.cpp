#include "platform/media/MediaFramework.h"
#include "platform/media/PreviewFrameConverter.h"

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The first frame of a test picture, through whatever the description puts before the sink.
SampleRef firstFrame(const QString& description)
{
    MediaFramework::initialize();
    GError* rawError = nullptr;
    const ElementRef pipeline = ElementRef::adopt(gst_parse_launch(
        (description + QStringLiteral(" ! appsink name=sink")).toUtf8().constData(), &rawError));
    const Owned<GError> error(rawError);
    if (!pipeline || error)
        return {};
    const ElementRef sink = ElementRef::adopt(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    SampleRef sample =
        SampleRef::adopt(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return sample;
}

QImage imageOf(GstSample* sample)
{
    GstVideoInfo info;
    gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
    GstMapInfo map;
    gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
    QImage image = QImage(map.data, info.width, info.height, info.stride[0], QImage::Format_RGB32).copy();
    gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    return image;
}

} // namespace

// A packed camera frame shown at half its size is converted by the converter's own averaging; the media
// framework's scaler, with its full chroma and dithering, is the reference.
TEST(PreviewFrameConverter, AHalfSizePackedFrameShowsWhatTheFrameworksScalerShows)
{
    struct Case {
        const char* format;
        QSize size;
        const char* pattern;
    };
    // Colour bars, and every hue and brightness in smooth ramps; 720p is coded with another matrix.
    const Case cases[] = {{"YUY2", {640, 480}, "smpte75"},
                          {"UYVY", {640, 480}, "colors"},
                          {"YVYU", {640, 480}, "smpte75"},
                          {"YUY2", {1280, 720}, "colors"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.size.width()) + " " + c.pattern);
        const QString source =
            QStringLiteral("videotestsrc num-buffers=1 pattern=%4 ! video/x-raw,format=%1,width=%2,height=%3")
                .arg(QLatin1String(c.format))
                .arg(c.size.width())
                .arg(c.size.height())
                .arg(QLatin1String(c.pattern));
        const SampleRef camera = firstFrame(source);
        const SampleRef reference = firstFrame(
            source + QStringLiteral(" ! videoconvertscale ! video/x-raw,format=BGRx,width=%1,height=%2")
                         .arg(c.size.width() / 2)
                         .arg(c.size.height() / 2));
        ASSERT_TRUE(camera && reference);

        PreviewFrameConverter converter;
        const QImage shown =
            converter.convert(camera.get(), QSize(c.size.width() / 2, c.size.height() / 2 + 12));
        const QImage expected = imageOf(reference.get());
        ASSERT_EQ(shown.size(), expected.size());
        ASSERT_EQ(shown.format(), QImage::Format_RGB32);
        long long difference = 0;
        int farOff = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                const int worst = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                difference += worst;
                farOff += worst > 24;
            }
        const double pixels = double(shown.width()) * shown.height();
        // The two round their sums differently, by a few levels; only the bars' edges may differ much,
        // where the two filters weigh neighbours differently.
        EXPECT_LT(double(difference) / pixels, 6.0);
        EXPECT_LT(farOff / pixels, 0.02);
    }
}

TEST(PreviewFrameConverter, FramesFitTheirBoundsKeepingTheirShape)
{
    struct Case {
        QSize frame;
        int parN;
        int parD;
        QSize bounds;
        QSize expected;
    };
    const Case cases[] = {
        {{1920, 1080}, 1, 1, {960, 552}, {960, 540}},
        {{640, 480}, 1, 1, {1000, 120}, {160, 120}},
        {{640, 480}, 1, 1, {2000, 2000}, {640, 480}},   // never larger
        {{720, 480}, 32, 27, {2000, 2000}, {853, 480}}, // wide pixels shown square
        {{640, 480}, 1, 1, {}, {640, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewFrameConverter::fittedSize(c.frame, c.parN, c.parD, c.bounds), c.expected)
            << c.bounds.width() << "x" << c.bounds.height();
}

// Images are drawn into reused pixels: an image still held is never drawn over, and one let go is
// drawn into again, through the converter's own averaging and through the framework's scaler alike.
TEST(PreviewFrameConverter, ReusesOnlyThePixelsOfImagesLetGo)
{
    const SampleRef red = firstFrame(QStringLiteral(
        "videotestsrc num-buffers=1 pattern=red ! video/x-raw,format=YUY2,width=64,height=32"));
    const SampleRef blue = firstFrame(QStringLiteral(
        "videotestsrc num-buffers=1 pattern=blue ! video/x-raw,format=YUY2,width=64,height=32"));
    ASSERT_TRUE(red && blue);
    for (const QSize bounds : {QSize(32, 16), QSize(20, 10)}) {
        SCOPED_TRACE(bounds.width());
        PreviewFrameConverter converter;
        const QImage held = converter.convert(red.get(), bounds);
        const QImage heldCopy = held.copy();
        QImage later = converter.convert(blue.get(), bounds);
        for (int frame = 0; frame < 4; ++frame)
            later = converter.convert(blue.get(), bounds);
        EXPECT_EQ(held, heldCopy);
        EXPECT_NE(qRed(held.pixel(4, 4)), qRed(later.pixel(4, 4)));
        const uchar* const laterPixels = later.constBits();
        later = QImage();
        EXPECT_EQ(converter.convert(red.get(), bounds).constBits(), laterPixels);
    }
}
