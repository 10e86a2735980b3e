/*
 * Encodes known colours as YCbCr video frames, has them converted to RGB and compares the pixels
 * with the start colours. The encoder here is written independently from the matrix weights, so a
 * wrong matrix, range or plane order in the converter shows up as a shifted colour. Each case
 * names a layout, size, matrix and range and carries the weights that the converter is expected to
 * undo. Frames in layouts that it does not convert have to come back as the same frame.
 */
#include "platform/ui/VideoFrameColorConverter.h"

#include <QColor>
#include <QImage>
#include <QVideoFrameFormat>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace platform;
using Format = QVideoFrameFormat;

namespace {

// Wider than a byte, though encode clamps its values to 0 to 255 so that they fit one.
struct YCbCr {
    int y, cb, cr;
};

// The 8-bit code values of an R'G'B' colour (0 to 1) under a matrix and range.
YCbCr encode(QColor rgb, double kr, double kb, bool full)
{
    const double r = rgb.redF(), g = rgb.greenF(), b = rgb.blueF();
    // Green's weight is what red and blue leave over, so the three add up to 1 and grey keeps its
    // value.
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    // The divisors bring both colour differences into -0.5 to 0.5. Pure red under 709 gives y
    // 0.2126, cb about -0.115 and cr 0.5.
    const double cb = (b - y) / (2 * (1 - kb));
    const double cr = (r - y) / (2 * (1 - kr));
    // Clamping matters in full range: cr 0.5 gives 128 + 127.5, which rounds to 256 and would wrap
    // to 0 in a byte.
    const auto code = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    if (full)
        return {code(255 * y), code(128 + 255 * cb), code(128 + 255 * cr)};
    // Limited range puts luma in 16 to 235 and chroma in 16 to 240: pure red under 709 becomes 63,
    // 102, 240.
    return {code(16 + 219 * y), code(128 + 224 * cb), code(128 + 224 * cr)};
}

// A frame of one colour in the given layout.
QVideoFrame solidFrame(Format::PixelFormat pixelFormat, QSize size, YCbCr value, Format::ColorSpace space,
                       Format::ColorRange range)
{
    Format format(size, pixelFormat);
    format.setColorSpace(space);
    format.setColorRange(range);
    QVideoFrame frame(format);
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    // One chroma sample covers two by two pixels, rounded up so that an odd last line or column
    // would have one too; 18 lines give 9.
    const int chromaLines = (size.height() + 1) / 2;
    // Lines are stepped by bytesPerLine, which can be larger than the width.
    for (int line = 0; line < size.height(); ++line)
        std::memset(frame.bits(0) + line * frame.bytesPerLine(0), value.y, size.width());
    const bool interleaved = pixelFormat == Format::Format_NV12 || pixelFormat == Format::Format_NV21;
    for (int line = 0; line < chromaLines; ++line) {
        if (interleaved) {
            uchar* row = frame.bits(1) + line * frame.bytesPerLine(1);
            // NV12 stores its pairs as Cb, Cr and NV21 as Cr, Cb.
            const bool crFirst = pixelFormat == Format::Format_NV21;
            for (int x = 0; x < (size.width() + 1) / 2; ++x) {
                row[2 * x] = uchar(crFirst ? value.cr : value.cb);
                row[2 * x + 1] = uchar(crFirst ? value.cb : value.cr);
            }
        } else {
            // YV12 has the Cr plane before the Cb plane, so planes 1 and 2 change places against
            // YUV420P.
            const bool crFirst = pixelFormat == Format::Format_YV12;
            std::memset(frame.bits(crFirst ? 2 : 1) + line * frame.bytesPerLine(crFirst ? 2 : 1), value.cb,
                        (size.width() + 1) / 2);
            std::memset(frame.bits(crFirst ? 1 : 2) + line * frame.bytesPerLine(crFirst ? 1 : 2), value.cr,
                        (size.width() + 1) / 2);
        }
    }
    // The writing has to end before the converter can map the frame for reading.
    frame.unmap();
    return frame;
}

} // namespace

// Each layout, matrix and range gives back the colour it was encoded from; a frame without a matrix
// takes its height's.
TEST(VideoFrameColorConverter, GivesBackTheColourOfEachMatrixRangeAndLayout)
{
    // The weights serve the encoder alone. Where the frame names no matrix, they state which one
    // the converter should pick: 709 at 720 lines, 601 at 480.
    struct Case {
        const char* name;
        Format::PixelFormat format;
        QSize size;
        Format::ColorSpace space;
        Format::ColorRange range;
        double kr, kb;
    };
    const Case cases[] = {
        {"709 limited",
         Format::Format_YUV420P,
         {64, 36},
         Format::ColorSpace_BT709,
         Format::ColorRange_Video,
         0.2126,
         0.0722},
        {"709 full",
         Format::Format_YUV420P,
         {64, 36},
         Format::ColorSpace_BT709,
         Format::ColorRange_Full,
         0.2126,
         0.0722},
        {"601 limited",
         Format::Format_YUV420P,
         {64, 36},
         Format::ColorSpace_BT601,
         Format::ColorRange_Video,
         0.299,
         0.114},
        {"2020 limited",
         Format::Format_YUV420P,
         {64, 36},
         Format::ColorSpace_BT2020,
         Format::ColorRange_Video,
         0.2627,
         0.0593},
        {"HD without matrix",
         Format::Format_YUV420P,
         {1280, 720},
         Format::ColorSpace_Undefined,
         Format::ColorRange_Unknown,
         0.2126,
         0.0722},
        {"SD without matrix",
         Format::Format_YUV420P,
         {640, 480},
         Format::ColorSpace_Undefined,
         Format::ColorRange_Unknown,
         0.299,
         0.114},
        {"YV12",
         Format::Format_YV12,
         {34, 18},
         Format::ColorSpace_BT709,
         Format::ColorRange_Video,
         0.2126,
         0.0722},
        {"NV12",
         Format::Format_NV12,
         {64, 36},
         Format::ColorSpace_BT709,
         Format::ColorRange_Video,
         0.2126,
         0.0722},
        {"NV21",
         Format::Format_NV21,
         {64, 36},
         Format::ColorSpace_BT709,
         Format::ColorRange_Video,
         0.2126,
         0.0722},
    };
    // Saturated colours push chroma to its limits, white and black have none, and the mixed one
    // lies between.
    const QColor colours[] = {QColor(0, 255, 255), QColor(255, 0, 0),     QColor(255, 0, 255),
                              QColor(40, 160, 90), QColor(255, 255, 255), QColor(0, 0, 0)};
    for (const Case& c : cases)
        for (const QColor& colour : colours) {
            SCOPED_TRACE(testing::Message() << c.name << " " << colour.name().toStdString());
            // An unknown range counts as limited here, so the converter has to assume the same.
            const bool full = c.range == Format::ColorRange_Full;
            const QVideoFrame converted = VideoFrameColorConverter::toRgb(
                solidFrame(c.format, c.size, encode(colour, c.kr, c.kb, full), c.space, c.range));
            ASSERT_EQ(converted.pixelFormat(), Format::Format_RGBX8888);
            ASSERT_EQ(converted.size(), c.size);
            const QImage image = converted.toImage();
            // The last pixel is far from the start of the buffer, so a wrong line length shows
            // there even when the first pixel is right.
            for (const QPoint at : {QPoint(0, 0), QPoint(c.size.width() - 1, c.size.height() - 1)}) {
                const QColor shown = image.pixelColor(at);
                // Rounding to 8-bit codes costs accuracy: limited luma has 219 steps for 255
                // levels, about 1.16 levels a step.
                EXPECT_NEAR(shown.red(), colour.red(), 2);
                EXPECT_NEAR(shown.green(), colour.green(), 2);
                EXPECT_NEAR(shown.blue(), colour.blue(), 2);
            }
        }
}

TEST(VideoFrameColorConverter, LeavesFramesItDoesNotReadAsTheyAre)
{
    // Comparing QVideoFrames asks whether they share the same frame, not whether their pixels
    // match, so a converted copy would fail.
    QVideoFrame rgb(Format({16, 16}, Format::Format_BGRX8888));
    EXPECT_EQ(VideoFrameColorConverter::toRgb(rgb), rgb);
    // Ten-bit, 4:2:2 planar and packed layouts; an invalid frame, tested last, also passes
    // through.
    for (const auto format : {Format::Format_P010, Format::Format_YUV422P, Format::Format_UYVY}) {
        QVideoFrame other(Format({16, 16}, format));
        EXPECT_EQ(VideoFrameColorConverter::toRgb(other), other) << int(format);
    }
    EXPECT_FALSE(VideoFrameColorConverter::toRgb(QVideoFrame()).isValid());
}
