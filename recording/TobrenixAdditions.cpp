/*
 * Picks the camera format that best fits a wanted size, frame rate and codec, and the rate or
 * frame duration closest to a wanted one that a format can run. The codec filters first, then size
 * outranks rate: an exact size is taken even if its rates fit badly, and otherwise the nearest
 * widths on either side compete. Among equally good formats the earlier in the list wins, so the
 * order of the input matters. Nothing is kept between calls.
 */
#include "recording/TobrenixAdditions.h"

#include <limits>

using platform::CaptureDeviceFormat;
using platform::FrameRateRange;
using platform::MediaTime;
using platform::VideoDimensions;

namespace TobrenixAdditions {

namespace {

using Formats = QList<CaptureDeviceFormat>;

// Both ends count: a range of 15 to 30 supports 15 and 30.
bool supports(const FrameRateRange& range, double rate)
{
    return range.minFrameRate <= rate && rate <= range.maxFrameRate;
}

// The gap is in frames per second. It is 0 for a supported rate but also when there is no format,
// so check the format first.
struct Nearest {
    std::optional<CaptureDeviceFormat> format;
    double gap = 0;
};

// The format of a group whose ranges come closest to the rate; the first supporting range decides.
Nearest nearestFormat(const Formats& group, double rate)
{
    std::optional<std::pair<CaptureDeviceFormat, double>> below, above;
    for (const CaptureDeviceFormat& format : group) {
        for (const FrameRateRange& range : format.videoSupportedFrameRateRanges()) {
            if (supports(range, rate))
                return {format, 0};
            if (range.maxFrameRate < rate && (!below || rate - range.maxFrameRate < below->second))
                below = {{format, rate - range.maxFrameRate}};
            else if (range.minFrameRate > rate && (!above || range.minFrameRate - rate < above->second))
                above = {{format, range.minFrameRate - rate}};
        }
    }
    // A tie goes to the faster side: for a rate of 45, ranges ending at 30 and starting at 60 are
    // both 15 away, and the one at 60 wins.
    if (below && (!above || below->second < above->second))
        return {below->first, below->second};
    if (above)
        return {above->first, above->second};
    return {};
}

Formats withDimensions(const Formats& formats, VideoDimensions dimensions)
{
    Formats group;
    for (const CaptureDeviceFormat& format : formats)
        if (format.dimensions() == dimensions)
            group << format;
    return group;
}

std::optional<CaptureDeviceFormat> bestInGroup(const Formats& group, double rate)
{
    for (const CaptureDeviceFormat& format : group)
        for (const FrameRateRange& range : format.videoSupportedFrameRateRanges())
            if (supports(range, rate))
                return format;
    return nearestFormat(group, rate).format;
}

} // namespace

std::optional<CaptureDeviceFormat> zq_bestFormatForDimensions(const Formats& formats,
                                                              VideoDimensions dimensions, double frameRate,
                                                              quint32 codec, quint32 options)
{
    Formats candidates;
    for (const CaptureDeviceFormat& format : formats)
        if (codec == 0 || format.mediaSubtype() == codec)
            candidates << format;
    if (candidates.isEmpty())
        return std::nullopt;
    // Asked for 1280x720 at 60, a 1280x720 format that ends at 30 is preferred to a 1920x1080 one
    // that reaches 60.
    if (const Formats exact = withDimensions(candidates, dimensions); !exact.isEmpty())
        return bestInGroup(exact, frameRate);

    constexpr qint32 Largest = std::numeric_limits<qint32>::max();
    VideoDimensions smaller{0, 0};
    VideoDimensions larger{Largest, Largest};
    bool haveSmaller = false, haveLarger = false;
    // Only widths are compared, and the first size of a given width stays. For 1600x900 among
    // 640x480, 1280x720 and 1920x1080, smaller becomes 1280x720 and larger 1920x1080. A candidate
    // of the wanted width but another height counts on both sides.
    for (const CaptureDeviceFormat& format : candidates) {
        const VideoDimensions size = format.dimensions();
        if (size.width <= dimensions.width && (!haveSmaller || size.width > smaller.width)) {
            smaller = size;
            haveSmaller = true;
        }
        if (size.width >= dimensions.width && (!haveLarger || size.width < larger.width)) {
            larger = size;
            haveLarger = true;
        }
    }
    const Formats smallerGroup = withDimensions(candidates, smaller);
    const Formats largerGroup = withDimensions(candidates, larger);
    // With one side empty the other is used whatever the options say. Both cannot be empty, as
    // each candidate's width lies on at least one side.
    if (smallerGroup.isEmpty())
        return bestInGroup(largerGroup, frameRate);
    if (largerGroup.isEmpty())
        return bestInGroup(smallerGroup, frameRate);
    // Tested first, so the smaller size wins if both options are set.
    if (options & PreferSmallerSize)
        return bestInGroup(smallerGroup, frameRate);
    if (options & PreferLargerSize)
        return bestInGroup(largerGroup, frameRate);
    // Without a preference the smaller rate gap decides, and a tie goes to the smaller size. At
    // 60, a smaller size ending at 30 (gap 30) loses to a larger one ending at 50 (gap 10).
    const Nearest fromSmaller = nearestFormat(smallerGroup, frameRate);
    const Nearest fromLarger = nearestFormat(largerGroup, frameRate);
    if (!fromLarger.format || (fromSmaller.format && fromSmaller.gap <= fromLarger.gap))
        return fromSmaller.format;
    return fromLarger.format;
}

std::optional<CaptureDeviceFormat> zq_bestFormatForDimensions(const platform::CaptureDevice& device,
                                                              VideoDimensions dimensions, double frameRate,
                                                              quint32 codec, quint32 options)
{
    return zq_bestFormatForDimensions(device.formats(), dimensions, frameRate, codec, options);
}

double zq_maximumFrameRate(const CaptureDeviceFormat& format)
{
    double maximum = 0.0;
    for (const FrameRateRange& range : format.videoSupportedFrameRateRanges())
        maximum = std::max(maximum, range.maxFrameRate);
    return maximum;
}

double zq_frameRateClosestTo(const CaptureDeviceFormat& format, double frameRate)
{
    constexpr double None = std::numeric_limits<double>::max();
    double below = 0.0;
    double above = None;
    for (const FrameRateRange& range : format.videoSupportedFrameRateRanges()) {
        if (supports(range, frameRate))
            return frameRate;
        if (range.maxFrameRate < frameRate)
            below = std::max(below, range.maxFrameRate);
        if (range.minFrameRate > frameRate)
            above = std::min(above, range.minFrameRate);
    }
    if (below == 0.0)
        return above;
    if (above == None)
        return below;
    // For 20 between ranges ending at 15 and starting at 30, the gaps are 5 and 10, so 15 is
    // returned; an equal gap gives the higher rate.
    return frameRate - below < above - frameRate ? below : above;
}

MediaTime zq_frameDurationClosestTo(const CaptureDeviceFormat& format, const MediaTime& frameDuration)
{
    const double rate = double(frameDuration.timescale) / double(frameDuration.value);
    const FrameRateRange* below = nullptr;
    const FrameRateRange* above = nullptr;
    for (const FrameRateRange& range : format.videoSupportedFrameRateRanges()) {
        if (supports(range, rate))
            return frameDuration;
        if (range.maxFrameRate < rate && (!below || range.maxFrameRate > below->maxFrameRate))
            below = &range;
        if (range.minFrameRate > rate && (!above || range.minFrameRate < above->minFrameRate))
            above = &range;
    }
    // Rate and duration run opposite ways: the top rate of the slower range is its shortest
    // duration, and the lowest rate of the faster range its longest.
    if (!below)
        return above ? above->maxFrameDuration : MediaTime::invalid();
    if (!above)
        return below->minFrameDuration;
    return rate - below->maxFrameRate < above->minFrameRate - rate ? below->minFrameDuration
                                                                   : above->maxFrameDuration;
}

} // namespace TobrenixAdditions
