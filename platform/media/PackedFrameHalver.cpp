#include "platform/media/PackedFrameHalver.h"

#include "platform/core/YCbCrToRgb.h"

#include <algorithm>
#include <cstdint>
#include <immintrin.h>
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

// Y'CbCr to R'G'B' in 6-bit fixed point: small enough that every product fits 16 bits, and every sum but
// the brightest blue, which is clamped to 255 either way.
using RgbCoefficients = YCbCrToRgb<int16_t, 6>;

// For the frame's matrix and range; none for a matrix that has no Kr and Kb (RGB).
std::optional<RgbCoefficients> coefficientsOf(const GstVideoColorimetry& colorimetry)
{
    gdouble kr = 0;
    gdouble kb = 0;
    if (!gst_video_color_matrix_get_Kr_Kb(colorimetry.matrix, &kr, &kb))
        return std::nullopt;
    return RgbCoefficients::of(kr, kb, colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255);
}

inline uint32_t clampedChannel(int fixedValue)
{
    return uint32_t(std::clamp<int16_t>(
        int16_t((fixedValue + (1 << (RgbCoefficients::Shift - 1))) >> RgbCoefficients::Shift), 0, 255));
}

// One row of the half-size picture from two rows of the frame: each four bytes of a row hold two pixels,
// which with the two below make one pixel.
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
        out[column] = 0xff000000u | clampedChannel(y + rgb.redFromCr * v) << 16 |
                      clampedChannel(y - rgb.greenFromCb * u - rgb.greenFromCr * v) << 8 |
                      clampedChannel(y + rgb.blueFromCb * u);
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

// Eight pixels of the half-size row from 32 bytes of each of the two rows: their lumas, and the chromas
// that come first and second in each four bytes, each in 32 bits.
struct EightPixels {
    __m256i luma;
    __m256i firstChroma;
    __m256i secondChroma;
};

template <bool LumaInLowByte>
[[gnu::target("avx2"), gnu::always_inline]] inline EightPixels averagedEight(const uint8_t* upper,
                                                                             const uint8_t* lower)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00ff);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
    const __m256i lumaA = LumaInLowByte ? _mm256_and_si256(a, lowBytes) : _mm256_srli_epi16(a, 8);
    const __m256i lumaB = LumaInLowByte ? _mm256_and_si256(b, lowBytes) : _mm256_srli_epi16(b, 8);
    const __m256i chromaA = LumaInLowByte ? _mm256_srli_epi16(a, 8) : _mm256_and_si256(a, lowBytes);
    const __m256i chromaB = LumaInLowByte ? _mm256_srli_epi16(b, 8) : _mm256_and_si256(b, lowBytes);
    const __m256i lumaSum = _mm256_madd_epi16(_mm256_add_epi16(lumaA, lumaB), ones);
    const __m256i luma = _mm256_srli_epi32(_mm256_add_epi32(lumaSum, _mm256_set1_epi32(2)), 2);
    const __m256i chroma = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(chromaA, chromaB), ones), 1);
    return {luma, _mm256_and_si256(chroma, _mm256_set1_epi32(0xffff)), _mm256_srli_epi32(chroma, 16)};
}

// Rounded out of fixed point and clamped to 0-255. The sums saturate, so those beyond 16 bits clamp as
// the portable row's do.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i clampedChannels(__m256i fixed)
{
    const __m256i half = _mm256_set1_epi16(1 << (RgbCoefficients::Shift - 1));
    const __m256i shifted = _mm256_srai_epi16(_mm256_adds_epi16(fixed, half), RgbCoefficients::Shift);
    return _mm256_min_epi16(_mm256_max_epi16(shifted, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// The portable row, sixteen pixels at a time in 16-bit lanes, with the same pixels; the compiler's own
// vectorisation of it takes more than twice as long.
template <PackedLayout Layout>
[[gnu::target("avx2")]] void halveRowWithAvx2(const uint8_t* upper, const uint8_t* lower, uint32_t* out,
                                              int width, const RgbCoefficients rgb)
{
    constexpr bool lumaInLowByte = Layout.y0 % 2 == 0;
    constexpr bool uFirst = Layout.u < Layout.v;
    const __m256i lumaOffset = _mm256_set1_epi16(rgb.lumaOffset);
    const __m256i chromaOffset = _mm256_set1_epi16(128);
    const __m256i lumaScale = _mm256_set1_epi16(rgb.luma);
    const __m256i redFromCr = _mm256_set1_epi16(rgb.redFromCr);
    const __m256i greenFromCb = _mm256_set1_epi16(rgb.greenFromCb);
    const __m256i greenFromCr = _mm256_set1_epi16(rgb.greenFromCr);
    const __m256i blueFromCb = _mm256_set1_epi16(rgb.blueFromCb);
    const __m256i alpha = _mm256_set1_epi16(int16_t(0xff00));
    int column = 0;
    for (; column + 16 <= width; column += 16) {
        const EightPixels left = averagedEight<lumaInLowByte>(upper + 4 * column, lower + 4 * column);
        const EightPixels right =
            averagedEight<lumaInLowByte>(upper + 4 * column + 32, lower + 4 * column + 32);
        // Packed to 16 bits in the order 0-3, 8-11 | 4-7, 12-15, which the unpacking into pixels undoes.
        const __m256i y = _mm256_mullo_epi16(
            _mm256_sub_epi16(_mm256_packs_epi32(left.luma, right.luma), lumaOffset), lumaScale);
        const __m256i first =
            _mm256_sub_epi16(_mm256_packs_epi32(left.firstChroma, right.firstChroma), chromaOffset);
        const __m256i second =
            _mm256_sub_epi16(_mm256_packs_epi32(left.secondChroma, right.secondChroma), chromaOffset);
        const __m256i u = uFirst ? first : second;
        const __m256i v = uFirst ? second : first;
        const __m256i red = clampedChannels(_mm256_adds_epi16(y, _mm256_mullo_epi16(v, redFromCr)));
        const __m256i green = clampedChannels(_mm256_subs_epi16(
            _mm256_subs_epi16(y, _mm256_mullo_epi16(u, greenFromCb)), _mm256_mullo_epi16(v, greenFromCr)));
        const __m256i blue = clampedChannels(_mm256_adds_epi16(y, _mm256_mullo_epi16(u, blueFromCb)));
        const __m256i blueGreen = _mm256_or_si256(blue, _mm256_slli_epi16(green, 8));
        const __m256i redAlpha = _mm256_or_si256(red, alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + column),
                            _mm256_unpacklo_epi16(blueGreen, redAlpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + column + 8),
                            _mm256_unpackhi_epi16(blueGreen, redAlpha));
    }
    halveRow<Layout>(upper + 4 * column, lower + 4 * column, out + column, width - column, rgb);
}

template <PackedLayout Layout>
RowHalver rowHalver(PackedFrameHalver::Instructions instructions)
{
    return instructions == PackedFrameHalver::Instructions::avx2 ? &halveRowWithAvx2<Layout>
                                                                 : &halveRowPortably<Layout>;
}

RowHalver rowHalver(GstVideoFormat format, PackedFrameHalver::Instructions instructions)
{
    switch (format) {
    case GST_VIDEO_FORMAT_UYVY:
        return rowHalver<Uyvy>(instructions);
    case GST_VIDEO_FORMAT_YVYU:
        return rowHalver<Yvyu>(instructions);
    default:
        return rowHalver<Yuy2>(instructions);
    }
}

} // namespace

bool PackedFrameHalver::canHalve(const GstVideoInfo& info)
{
    return info.width % 2 == 0 && info.height % 2 == 0 && isPacked422(GST_VIDEO_INFO_FORMAT(&info)) &&
           coefficientsOf(info.colorimetry);
}

bool PackedFrameHalver::supports(Instructions instructions)
{
    return instructions == Instructions::portable || __builtin_cpu_supports("avx2");
}

// The processor's best is chosen here at the first frame, not by the loader as an indirect function:
// that choice runs before a sanitizer's runtime is up, and its instrumented code then crashes.
void PackedFrameHalver::halve(const GstVideoFrame& frame, QImage& image)
{
    static const Instructions best =
        supports(Instructions::avx2) ? Instructions::avx2 : Instructions::portable;
    halve(frame, image, best);
}

void PackedFrameHalver::halve(const GstVideoFrame& frame, QImage& image, Instructions instructions)
{
    const RgbCoefficients rgb = *coefficientsOf(frame.info.colorimetry);
    const RowHalver halveRowOf = rowHalver(GST_VIDEO_FRAME_FORMAT(&frame), instructions);
    const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const ptrdiff_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const int width = image.width();
    const int height = image.height();
    for (int row = 0; row < height; ++row) {
        const uint8_t* upper = pixels + 2 * row * stride;
        halveRowOf(upper, upper + stride, reinterpret_cast<uint32_t*>(image.scanLine(row)), width, rgb);
    }
}

} // namespace platform
