/*
 * Converts 8-bit YCbCr video frames to RGBX on the CPU. toRgb() maps the frame and checks its
 * planes, then works line by line: spreadChroma() turns a chroma row into each pixel's share of
 * red, green and blue, and a row converter picked for the processor adds the scaled luma. The
 * arithmetic is in integers with Shift fraction bits. A frame that cannot be converted is returned
 * as it came.
 */
#include "platform/ui/VideoFrameColorConverter.h"

#include "platform/core/YCbCrToRgb.h"

#include <QVideoFrameFormat>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

// In this fixed-point form 1.0 is 16384.
constexpr int Shift = 14;
// Half a unit, 8192, added before the shift so that it rounds to nearest instead of down.
constexpr int Half = 1 << (Shift - 1);

using Coefficients = YCbCrToRgb<int, Shift>;

// A frame that names no colour space is judged by its height: 720 lines count as BT.709, 576 as
// BT.601. Spaces without a branch of their own keep the BT.601 weights set as the default.
Coefficients coefficientsFor(const QVideoFrameFormat& format)
{
    QVideoFrameFormat::ColorSpace space = format.colorSpace();
    if (space == QVideoFrameFormat::ColorSpace_Undefined)
        space = format.frameHeight() > 576 ? QVideoFrameFormat::ColorSpace_BT709
                                           : QVideoFrameFormat::ColorSpace_BT601;
    double kr = 0.299, kb = 0.114;
    if (space == QVideoFrameFormat::ColorSpace_BT709) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (space == QVideoFrameFormat::ColorSpace_BT2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full ||
                      space == QVideoFrameFormat::ColorSpace_AdobeRgb;
    return Coefficients::of(kr, kb, full);
}

[[gnu::always_inline]] inline uint32_t channel(int value)
{
    // Clamped after the shift, since sums can leave the range: a negative one becomes 0 and one
    // worth 300 becomes 255.
    return uint32_t(std::clamp(value >> Shift, 0, 255));
}

// R, G, B and an opaque X, in memory order.
[[gnu::always_inline]] inline uint32_t rgbx(int red, int green, int blue)
{
    // The pixel is stored as one 32-bit word, so red must sit in the lowest byte on a
    // little-endian machine and in the highest on a big-endian one.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        return channel(red) | channel(green) << 8 | channel(blue) << 16 | 0xff000000u;
    else
        return channel(red) << 24 | channel(green) << 16 | channel(blue) << 8 | 0xffu;
}

// Where a format keeps its chroma: in two planes or interleaved in one, Cb or Cr first, one chroma row for
// two lines (4:2:0) or for each (4:2:2, what Qt's GStreamer back-end hands on for 10-bit 4:2:2 movies).
struct ChromaLayout {
    bool interleaved;
    bool crFirst;
    bool rowPerTwoLines;
};

// False means a format that is not handled here, and toRgb() then hands the frame back. A format
// added here must keep 8-bit samples and a chroma sample for two pixels across, which the loops
// below rely on.
bool layoutOf(QVideoFrameFormat::PixelFormat format, ChromaLayout& layout)
{
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
        layout = {false, false, true};
        return true;
    case QVideoFrameFormat::Format_YV12:
        layout = {false, true, true};
        return true;
    case QVideoFrameFormat::Format_NV12:
        layout = {true, false, true};
        return true;
    case QVideoFrameFormat::Format_NV21:
        layout = {true, true, true};
        return true;
    case QVideoFrameFormat::Format_YUV422P:
        layout = {false, false, false};
        return true;
    default:
        return false;
    }
}

int chromaLineOf(const ChromaLayout& layout, int line)
{
    return layout.rowPerTwoLines ? line >> 1 : line;
}

struct ChromaRow {
    const uint8_t* cb;
    const uint8_t* cr;
    int step; // bytes from one chroma sample to the next
};

ChromaRow chromaRow(const QVideoFrame& frame, const ChromaLayout& layout, int line)
{
    const int chromaLine = chromaLineOf(layout, line);
    if (layout.interleaved) {
        const uint8_t* row = frame.bits(1) + qsizetype(chromaLine) * frame.bytesPerLine(1);
        // Both pointers walk the same row one byte apart, and the step of 2 skips the other
        // component.
        return layout.crFirst ? ChromaRow{row + 1, row, 2} : ChromaRow{row, row + 1, 2};
    }
    const int cbPlane = layout.crFirst ? 2 : 1;
    const int crPlane = layout.crFirst ? 1 : 2;
    return {frame.bits(cbPlane) + qsizetype(chromaLine) * frame.bytesPerLine(cbPlane),
            frame.bits(crPlane) + qsizetype(chromaLine) * frame.bytesPerLine(crPlane), 1};
}

// The chroma's part of each channel, once per two pixels, for every pixel of a row.
struct ChromaParts {
    std::vector<int> red, green, blue;
};

// Pixels x and x + 1 share a chroma sample: pixel 6 reads sample 3, at byte 3 in a separate plane
// or byte 6 in an interleaved one. The arrays need width rounded up to even, as a width of 5 also
// writes entry 5.
void spreadChroma(const ChromaRow& chroma, int width, const Coefficients& k, ChromaParts& parts)
{
    for (int x = 0; x < width; x += 2) {
        const int index = (x >> 1) * chroma.step;
        // Chroma is stored around 128, which stands for no colour.
        const int cb = chroma.cb[index] - 128;
        const int cr = chroma.cr[index] - 128;
        // The rounding half goes in here, once per pair of pixels, so that the row loop need not
        // add it.
        const int red = k.redFromCr * cr + Half;
        const int green = Half - k.greenFromCb * cb - k.greenFromCr * cr;
        const int blue = k.blueFromCb * cb + Half;
        parts.red[x] = parts.red[x + 1] = red;
        parts.green[x] = parts.green[x + 1] = green;
        parts.blue[x] = parts.blue[x + 1] = blue;
    }
}

// A row's loop, which the compiler turns into vector instructions.
[[gnu::always_inline]] inline void convertRowLoop(const uint8_t* __restrict luma, const int* __restrict red,
                                                  const int* __restrict green, const int* __restrict blue,
                                                  uint32_t* __restrict out, int width, int lumaOffset,
                                                  int lumaScale)
{
    for (int x = 0; x < width; ++x) {
        const int y = (luma[x] - lumaOffset) * lumaScale;
        out[x] = rgbx(y + red[x], y + green[x], y + blue[x]);
    }
}

using RowConverter = void (*)(const uint8_t*, const int*, const int*, const int*, uint32_t*, int, int, int);

#if defined(__GNUC__) && !defined(__clang__)
// Asks GCC to vectorize whatever the build's optimisation level. Clang defines __GNUC__ too, hence
// the second test. The comma belongs to the macro, so the attribute list stays valid where it is
// empty.
#define QMO_VECTORIZE gnu::optimize("tree-vectorize"),
#else
#define QMO_VECTORIZE
#endif

// The shared loop is inlined here and in the AVX2 function, so that each compiles its own copy for
// its own instruction set.
[[QMO_VECTORIZE gnu::noinline]] void convertRowPortably(const uint8_t* luma, const int* red, const int* green,
                                                        const int* blue, uint32_t* out, int width,
                                                        int lumaOffset, int lumaScale)
{
    convertRowLoop(luma, red, green, blue, out, width, lumaOffset, lumaScale);
}

// Twice as fast as the portable loop. Chosen at run time rather than through an indirect function, whose
// resolver runs while the library is loaded, before a sanitizer's runtime is ready.
[[QMO_VECTORIZE gnu::target("avx2")]] void convertRowWithAvx2(const uint8_t* luma, const int* red,
                                                              const int* green, const int* blue,
                                                              uint32_t* out, int width, int lumaOffset,
                                                              int lumaScale)
{
    convertRowLoop(luma, red, green, blue, out, width, lumaOffset, lumaScale);
}

#undef QMO_VECTORIZE

RowConverter rowConverter()
{
    // The processor is asked once, on the first call.
    static const RowConverter chosen =
        __builtin_cpu_supports("avx2") ? &convertRowWithAvx2 : &convertRowPortably;
    return chosen;
}

// Whether every line of every plane lies in what is mapped: a frame's planes come from whoever made it.
bool planesAreWhole(const QVideoFrame& frame, const ChromaLayout& layout)
{
    const int width = frame.width();
    // Odd sizes round up: 1919 pixels need 960 chroma bytes per row, or 1920 when interleaved.
    const int chromaWidth = (width + 1) / 2 * (layout.interleaved ? 2 : 1);
    const int chromaLines = layout.rowPerTwoLines ? (frame.height() + 1) / 2 : frame.height();
    const auto whole = [&](int plane, int bytes, int lines) {
        // The last line needs only its own bytes, not a full stride: 1080 lines of 1920 bytes at a
        // stride of 2048 need 2048 * 1079 + 1920 bytes.
        return frame.bits(plane) && frame.bytesPerLine(plane) >= bytes &&
               qsizetype(frame.mappedBytes(plane)) >=
                   qsizetype(frame.bytesPerLine(plane)) * (lines - 1) + bytes;
    };
    // The plane count is tested first, so that the checks after it ask only for planes the frame
    // has.
    if (frame.planeCount() != (layout.interleaved ? 2 : 3) || !whole(0, width, frame.height()))
        return false;
    for (int plane = 1; plane < frame.planeCount(); ++plane)
        if (!whole(plane, chromaWidth, chromaLines))
            return false;
    return true;
}

} // namespace

QVideoFrame VideoFrameColorConverter::toRgb(const QVideoFrame& frame)
{
    ChromaLayout layout{};
    if (!frame.isValid() || !layoutOf(frame.pixelFormat(), layout))
        return frame;
    // Mapping is not const, so it is done on a copy of the handle, which shares the frame's data.
    QVideoFrame source = frame;
    if (!source.map(QVideoFrame::ReadOnly))
        return frame;
    if (!planesAreWhole(source, layout)) {
        // From here on each way out has to undo the mapping.
        source.unmap();
        return frame;
    }
    const QVideoFrameFormat& format = source.surfaceFormat();
    // The new format starts with only size and pixel layout; what governs how the picture is
    // cropped, flipped and timed is carried over by hand.
    QVideoFrameFormat rgbFormat(format.frameSize(), QVideoFrameFormat::Format_RGBX8888);
    rgbFormat.setViewport(format.viewport());
    rgbFormat.setScanLineDirection(format.scanLineDirection());
    rgbFormat.setFrameRate(format.frameRate());
    rgbFormat.setMirrored(format.isMirrored());
    QVideoFrame rgb(rgbFormat);
    if (!rgb.map(QVideoFrame::WriteOnly)) {
        source.unmap();
        return frame;
    }
    const Coefficients k = coefficientsFor(format);
    const int width = format.frameWidth();
    const RowConverter convert = rowConverter();
    // Room for one pixel more: a row of odd width spreads its last chroma over two.
    ChromaParts parts{std::vector<int>(width + 1), std::vector<int>(width + 1), std::vector<int>(width + 1)};
    for (int line = 0; line < format.frameHeight(); ++line) {
        // Lines that share a chroma row share its parts.
        if (line == 0 || chromaLineOf(layout, line) != chromaLineOf(layout, line - 1))
            spreadChroma(chromaRow(source, layout, line), width, k, parts);
        // Rows are addressed by each plane's own stride, which may exceed the width, and the
        // source and result strides may differ.
        convert(source.bits(0) + qsizetype(line) * source.bytesPerLine(0), parts.red.data(),
                parts.green.data(), parts.blue.data(),
                reinterpret_cast<uint32_t*>(rgb.bits(0) + qsizetype(line) * rgb.bytesPerLine(0)), width,
                k.lumaOffset, k.luma);
    }
    rgb.unmap();
    source.unmap();
    // The times belong to the frame and not to its format, so they are copied separately.
    rgb.setStartTime(frame.startTime());
    rgb.setEndTime(frame.endTime());
    return rgb;
}

} // namespace platform
