/*
 * Estimates a bit rate by picking a rate for the quality on a piecewise linear curve and scaling
 * it by frame rate and pixel count against the reference picture. Input that yields no usable
 * number ends at the minimum rate.
 */
#include "export/model/EstimatedMegabitsPerSecond.h"

#include <array>
#include <cmath>

namespace {

struct RateKnot {
    float quality;
    float megabitsPerSecond;
};

// The rates of a 1920 x 1080 picture at 30 frames per second.
constexpr std::array<RateKnot, 5> rateCurve{{{0.0f, 6}, {0.25f, 12}, {0.5f, 18}, {0.75f, 24}, {1.0f, 50}}};
constexpr float referencePixels = 1920 * 1080;
constexpr float referenceFramesPerSecond = 30;
constexpr float minimumMegabitsPerSecond = 1.0f;

// Needs quality within 0 to 1, because the index is not checked, and evenly spaced knots, because
// position is used as an index. Quality 0.6 gives position 2.4, between the knots for 0.5 and
// 0.75, so the rate is 18 + 6 * (0.1 / 0.25) = 20.4.
float curveRate(float quality)
{
    const float position = quality * float(rateCurve.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(position));
    const auto hi = static_cast<std::size_t>(std::ceil(position));
    // On a knot both ends are the same entry, and the interpolation would divide zero by zero.
    if (lo == hi)
        return rateCurve[lo].megabitsPerSecond;
    const RateKnot& from = rateCurve[lo];
    const RateKnot& to = rateCurve[hi];
    return from.megabitsPerSecond + (to.megabitsPerSecond - from.megabitsPerSecond) *
                                        ((quality - from.quality) / (to.quality - from.quality));
}

} // namespace

float estimatedMegabitsPerSecond(qint64 qualityLevel, qint64 width, qint64 height,
                                 const platform::MediaTime& frameDuration)
{
    float quality = float(qualityLevel) / 100.0f;
    if (quality > 1)
        quality = 1;
    else if (quality <= 0)
        quality = 0;
    const float rate = curveRate(quality);

    qint64 pixels = 0;
    if (__builtin_mul_overflow(width, height, &pixels) || !frameDuration.isNumeric() ||
        frameDuration.value == 0)
        return minimumMegabitsPerSecond;
    const auto framesPerSecond =
        static_cast<float>(double(frameDuration.timescale) / double(frameDuration.value));

    // Level 50 at 3840 x 2160 and 60 fps gives 2 * (4 * 18) = 144.
    const float result =
        (framesPerSecond / referenceFramesPerSecond) * ((float(pixels) / referencePixels) * rate);
    // Tested before std::max, which would return a NaN first argument unchanged.
    if (std::isnan(result) || std::isinf(result))
        return minimumMegabitsPerSecond;
    return std::max(result, minimumMegabitsPerSecond);
}
