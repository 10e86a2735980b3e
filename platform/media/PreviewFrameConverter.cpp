#include "platform/media/PreviewFrameConverter.h"

#include "platform/media/MediaLogging.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace platform {

namespace {

// Where a packed 4:2:2 format keeps its two lumas and chromas in each four bytes.
struct PackedLayout {
    int y0;
    int u;
    int y1;
    int v;
};

constexpr PackedLayout Yuy2{0, 1, 2, 3};
constexpr PackedLayout Uyvy{1, 0, 3, 2};
constexpr PackedLayout Yvyu{0, 3, 2, 1};

bool isPacked422(GstVideoFormat format)
{
    return format == GST_VIDEO_FORMAT_YUY2 || format == GST_VIDEO_FORMAT_UYVY ||
           format == GST_VIDEO_FORMAT_YVYU;
}

// Y'CbCr to R'G'B' in 6-bit fixed point, for the frame's matrix and range: small enough that every sum
// fits 16 bits, so that the compiler works on eight or more pixels at once; within two levels of 255.
struct RgbCoefficients {
    static constexpr int Shift = 6;
    int16_t lumaOffset;
    int16_t luma;
    int16_t redFromV;
    int16_t greenFromU;
    int16_t greenFromV;
    int16_t blueFromU;

    static std::optional<RgbCoefficients> of(const GstVideoColorimetry& colorimetry)
    {
        gdouble kr = 0;
        gdouble kb = 0;
        if (!gst_video_color_matrix_get_Kr_Kb(colorimetry.matrix, &kr, &kb))
            return std::nullopt;
        const bool full = colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
        const double lumaScale = full ? 1.0 : 255.0 / 219.0;
        const double chromaScale = full ? 1.0 : 255.0 / 224.0;
        const double kg = 1.0 - kr - kb;
        const auto fixed = [](double value) { return int16_t(std::lround(value * (1 << Shift))); };
        return RgbCoefficients{int16_t(full ? 0 : 16),
                               fixed(lumaScale),
                               fixed(2.0 * (1.0 - kr) * chromaScale),
                               fixed(2.0 * kb * (1.0 - kb) / kg * chromaScale),
                               fixed(2.0 * kr * (1.0 - kr) / kg * chromaScale),
                               fixed(2.0 * (1.0 - kb) * chromaScale)};
    }
};

inline uint32_t clampedChannel(int fixedValue)
{
    return uint32_t(std::clamp<int16_t>(
        int16_t((fixedValue + (1 << (RgbCoefficients::Shift - 1))) >> RgbCoefficients::Shift), 0, 255));
}

// One row of the half-size picture from two rows of the frame: each four bytes of a row hold two pixels,
// which with the two below make one pixel. Built vectorised (see CMakeLists.txt).
template <PackedLayout Layout>
[[gnu::always_inline]] inline void halveRow(const uint8_t* __restrict upper, const uint8_t* __restrict lower,
                                            uint32_t* __restrict out, int width, const RgbCoefficients rgb)
{
    for (int column = 0; column < width; ++column) {
        const uint8_t* a = upper + 4 * column;
        const uint8_t* b = lower + 4 * column;
        const auto luma =
            int16_t(((a[Layout.y0] + a[Layout.y1] + b[Layout.y0] + b[Layout.y1] + 2) >> 2) - rgb.lumaOffset);
        const auto u = int16_t(((a[Layout.u] + b[Layout.u] + 1) >> 1) - 128);
        const auto v = int16_t(((a[Layout.v] + b[Layout.v] + 1) >> 1) - 128);
        const auto y = int16_t(luma * rgb.luma);
        out[column] = 0xff000000u | clampedChannel(y + rgb.redFromV * v) << 16 |
                      clampedChannel(y - rgb.greenFromU * u - rgb.greenFromV * v) << 8 |
                      clampedChannel(y + rgb.blueFromU * u);
    }
}

using RowHalver = void (*)(const uint8_t* upper, const uint8_t* lower, uint32_t* out, int width,
                           RgbCoefficients rgb);

template <PackedLayout Layout>
void halveRowPortably(const uint8_t* upper, const uint8_t* lower, uint32_t* out, int width,
                      const RgbCoefficients rgb)
{
    halveRow<Layout>(upper, lower, out, width, rgb);
}

template <PackedLayout Layout>
[[gnu::target("avx2")]] void halveRowWithAvx2(const uint8_t* upper, const uint8_t* lower, uint32_t* out,
                                              int width, const RgbCoefficients rgb)
{
    halveRow<Layout>(upper, lower, out, width, rgb);
}

// Each layout's rows are also built for AVX2, which halves a frame in about three quarters of the time.
// The processor's best is chosen here at the first frame, not by the loader as an indirect function:
// that choice runs before a sanitizer's runtime is up, and its instrumented code then crashes.
template <PackedLayout Layout>
RowHalver rowHalver()
{
    static const RowHalver best =
        __builtin_cpu_supports("avx2") ? &halveRowWithAvx2<Layout> : &halveRowPortably<Layout>;
    return best;
}

void halveFrame(const GstVideoFrame& frame, QImage& image, const RgbCoefficients rgb, RowHalver halveRowOf)
{
    const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const ptrdiff_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const int width = image.width();
    const int height = image.height();
    for (int row = 0; row < height; ++row) {
        const uint8_t* upper = pixels + 2 * row * stride;
        halveRowOf(upper, upper + stride, reinterpret_cast<uint32_t*>(image.scanLine(row)), width, rgb);
    }
}

// The converter changes size and format only; rate and interlacing pass through.
GstVideoInfo outputInfo(const GstVideoInfo& input, const QSize& size)
{
    GstVideoInfo output;
    gst_video_info_set_interlaced_format(&output, GST_VIDEO_FORMAT_BGRx,
                                         GST_VIDEO_INFO_INTERLACE_MODE(&input), guint(size.width()),
                                         guint(size.height()));
    output.fps_n = input.fps_n;
    output.fps_d = input.fps_d;
    return output;
}

} // namespace

QSize PreviewFrameConverter::fittedSize(const QSize& frame, int pixelAspectNumerator,
                                        int pixelAspectDenominator, const QSize& bounds)
{
    if (bounds.isEmpty() || frame.isEmpty())
        return frame;
    const double shownWidth =
        double(frame.width()) * pixelAspectNumerator / std::max(pixelAspectDenominator, 1);
    const double scale =
        std::min({double(bounds.width()) / shownWidth, double(bounds.height()) / frame.height(), 1.0});
    return QSize(std::clamp(int(std::lround(shownWidth * scale)), 1, bounds.width()),
                 std::clamp(int(std::lround(frame.height() * scale)), 1, bounds.height()));
}

QImage PreviewFrameConverter::convert(GstSample* sample, const QSize& bounds)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return {};
    const QSize size = fittedSize(QSize(info.width, info.height), info.par_n, info.par_d, bounds);
    const bool halved = size == QSize(info.width / 2, info.height / 2) && info.width % 2 == 0 &&
                        info.height % 2 == 0 && isPacked422(GST_VIDEO_INFO_FORMAT(&info)) &&
                        RgbCoefficients::of(info.colorimetry);
    QImage image = halved ? halvePackedFrame(frame) : convertWithFramework(frame, size);
    gst_video_frame_unmap(&frame);
    return image;
}

QImage PreviewFrameConverter::halvePackedFrame(const GstVideoFrame& frame)
{
    const RgbCoefficients rgb = *RgbCoefficients::of(frame.info.colorimetry);
    QImage image =
        m_images.image(QSize(GST_VIDEO_FRAME_WIDTH(&frame) / 2, GST_VIDEO_FRAME_HEIGHT(&frame) / 2));
    switch (GST_VIDEO_FRAME_FORMAT(&frame)) {
    case GST_VIDEO_FORMAT_UYVY:
        halveFrame(frame, image, rgb, rowHalver<Uyvy>());
        break;
    case GST_VIDEO_FORMAT_YVYU:
        halveFrame(frame, image, rgb, rowHalver<Yvyu>());
        break;
    default:
        halveFrame(frame, image, rgb, rowHalver<Yuy2>());
        break;
    }
    return image;
}

QImage PreviewFrameConverter::convertWithFramework(const GstVideoFrame& frame, const QSize& size)
{
    if (size != m_converterSize || !gst_video_info_is_equal(&m_converterInput, &frame.info)) {
        const GstVideoInfo output = outputInfo(frame.info, size);
        // A picture on screen needs neither dithering nor resampled chroma: without them the conversion
        // costs about half as much. Two taps, as a bilinear scaler.
        GstStructure* options = gst_structure_new(
            "options", GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
            GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_CHROMA_MODE, GST_TYPE_VIDEO_CHROMA_MODE,
            GST_VIDEO_CHROMA_MODE_NONE, GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD,
            GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_LINEAR,
            GST_VIDEO_RESAMPLER_OPT_MAX_TAPS, G_TYPE_INT, 2, nullptr);
        m_converter.reset(gst_video_converter_new(const_cast<GstVideoInfo*>(&frame.info), &output, options));
        m_converterInput = frame.info;
        m_converterSize = size;
        if (!m_converter)
            qCWarning(lcMedia) << "No converter for the preview's frames of"
                               << gst_video_format_to_string(GST_VIDEO_FRAME_FORMAT(&frame));
    }
    if (!m_converter)
        return {};
    QImage image = m_images.image(size);
    GstVideoInfo output = outputInfo(frame.info, size);
    output.stride[0] = int(image.bytesPerLine());
    output.size = gsize(image.sizeInBytes());
    const BufferRef buffer = BufferRef::adopt(gst_buffer_new_wrapped_full(
        GstMemoryFlags(0), image.bits(), output.size, 0, output.size, nullptr, nullptr));
    GstVideoFrame converted;
    if (!gst_video_frame_map(&converted, &output, buffer.get(), GST_MAP_WRITE))
        return {};
    gst_video_converter_frame(m_converter.get(), &frame, &converted);
    gst_video_frame_unmap(&converted);
    return image;
}

} // namespace platform
