/*
 * Translates one structure of a device's GStreamer caps into a format value and back into caps for
 * a chosen frame duration. fromCapsStructure() reads the subtype, size and frame rates, and keeps
 * a copy of the structure as the format's own caps. createCaps() starts from that copy and narrows
 * its frame rate, so other fields of the device's structure survive the round trip.
 */
#include "platform/media/CaptureDeviceFormat.h"

#include <gst/video/video.h>

namespace platform {

namespace {

// A duration is the rate turned over: 30000/1001 fps becomes 1001/30000 s. Zero or negative parts
// give no range, which also keeps zero out of the divisions.
std::optional<FrameRateRange> rangeOfRate(const GValue* rate)
{
    const int numerator = gst_value_get_fraction_numerator(rate);
    const int denominator = gst_value_get_fraction_denominator(rate);
    if (numerator <= 0 || denominator <= 0)
        return std::nullopt;
    const double framesPerSecond = double(numerator) / denominator;
    const MediaTime duration(denominator, numerator);
    return FrameRateRange{framesPerSecond, framesPerSecond, duration, duration};
}

// The ends swap between rate and duration: 15/1 to 30/1 has its shortest duration, 1/30 s, from
// the fastest rate and its longest, 1/15 s, from the slowest.
std::optional<FrameRateRange> rangeOfRateRange(const GValue* range)
{
    const std::optional<FrameRateRange> slowest = rangeOfRate(gst_value_get_fraction_range_min(range));
    const std::optional<FrameRateRange> fastest = rangeOfRate(gst_value_get_fraction_range_max(range));
    if (!fastest)
        return std::nullopt;
    if (!slowest) // a range from 0/1 has no longest frame duration worth naming; start at 1 fps
        return FrameRateRange{1.0, fastest->maxFrameRate, fastest->minFrameDuration, MediaTime(1, 1)};
    return FrameRateRange{slowest->minFrameRate, fastest->maxFrameRate, fastest->minFrameDuration,
                          slowest->maxFrameDuration};
}

// Lists are walked recursively in order, so { 30/1, 15/1 } adds two single-rate ranges. Values of
// other types add nothing.
void appendRanges(const GValue* rates, QList<FrameRateRange>& ranges)
{
    if (GST_VALUE_HOLDS_LIST(rates)) {
        for (guint index = 0; index < gst_value_list_get_size(rates); ++index)
            appendRanges(gst_value_list_get_value(rates, index), ranges);
    } else if (GST_VALUE_HOLDS_FRACTION(rates)) {
        if (const auto range = rangeOfRate(rates))
            ranges << *range;
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(rates)) {
        if (const auto range = rangeOfRateRange(rates))
            ranges << *range;
    }
}

// Zero means unknown and makes fromCapsStructure() reject the structure. A raw format given as a
// list instead of one string also ends up here as zero.
quint32 mediaSubtypeOf(const GstStructure* structure)
{
    const char* name = gst_structure_get_name(structure);
    if (g_str_equal(name, "video/x-raw")) {
        const char* format = gst_structure_get_string(structure, "format");
        return format ? gst_video_format_to_fourcc(gst_video_format_from_string(format)) : 0;
    }
    if (g_str_equal(name, "image/jpeg"))
        return GST_MAKE_FOURCC('M', 'J', 'P', 'G');
    if (g_str_equal(name, "video/x-h264"))
        return GST_MAKE_FOURCC('a', 'v', 'c', '1');
    return 0;
}

} // namespace

std::optional<CaptureDeviceFormat> CaptureDeviceFormat::fromCapsStructure(const GstStructure* structure)
{
    CaptureDeviceFormat format;
    format.m_mediaSubtype = mediaSubtypeOf(structure);
    if (format.m_mediaSubtype == 0 ||
        !gst_structure_get_int(structure, "width", &format.m_dimensions.width) ||
        !gst_structure_get_int(structure, "height", &format.m_dimensions.height))
        return std::nullopt;
    if (const GValue* rates = gst_structure_get_value(structure, "framerate"))
        appendRanges(rates, format.m_frameRateRanges);
    format.m_caps = CapsRef::adopt(gst_caps_new_empty());
    // The caps take ownership of the structure they are given, so they get a copy; the original
    // stays with the caller.
    gst_caps_append_structure(format.m_caps.get(), gst_structure_copy(structure));
    return format;
}

CapsRef CaptureDeviceFormat::createCaps(const MediaTime& frameDuration) const
{
    if (!m_caps)
        return nullptr;
    // Copies of a format share m_caps, so the rate is set on a fresh copy.
    CapsRef caps = CapsRef::adopt(gst_caps_copy(m_caps.get()));
    // Frame rate is timescale over value: 1/30 s becomes 30/1. This replaces the list or range of
    // rates with a single one.
    if (frameDuration.isNumeric() && frameDuration.value > 0 && frameDuration.value <= G_MAXINT)
        gst_caps_set_simple(caps.get(), "framerate", GST_TYPE_FRACTION, gint(frameDuration.timescale),
                            gint(frameDuration.value), nullptr);
    return caps;
}

bool CaptureDeviceFormat::operator==(const CaptureDeviceFormat& other) const
{
    // Two invalid formats are equal, and an invalid one never equals a valid one.
    if (!m_caps || !other.m_caps)
        return m_caps == other.m_caps;
    return gst_caps_is_strictly_equal(m_caps.get(), other.m_caps.get());
}

} // namespace platform
