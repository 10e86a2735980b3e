/*
 * Turns a decoded video sample into a BGRx picture that fits given bounds. convert() maps the
 * sample's buffer, works out the size and takes one of two routes: the packed halver when the
 * picture is exactly half the frame, else GStreamer's converter. That converter is kept between
 * calls and rebuilt when the input format or the size changes, so alternating sizes on one object
 * costs a rebuild each time.
 */
#include "platform/media/PreviewFrameConverter.h"

#include "platform/media/MediaLogging.h"
#include "platform/media/PackedFrameHalver.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The converter changes size and format only; rate and interlacing pass through.
GstVideoInfo outputInfo(const GstVideoInfo& input, const QSize& size)
{
    GstVideoInfo output;
    gst_video_info_set_interlaced_format(&output, GST_VIDEO_FORMAT_BGRx,
                                         GST_VIDEO_INFO_INTERLACE_MODE(&input), guint(size.width()),
                                         guint(size.height()));
    // Set after the call above, which initializes the whole structure and would overwrite the
    // rate.
    output.fps_n = input.fps_n;
    output.fps_d = input.fps_d;
    return output;
}

} // namespace

// Empty bounds return the stored size, with the pixel aspect ratio left unapplied.
QSize PreviewFrameConverter::fittedSize(const QSize& frame, int pixelAspectNumerator,
                                        int pixelAspectDenominator, const QSize& bounds)
{
    if (bounds.isEmpty() || frame.isEmpty())
        return frame;
    const double shownWidth =
        double(frame.width()) * pixelAspectNumerator / std::max(pixelAspectDenominator, 1);
    // The 1.0 keeps small frames from being enlarged. A 720x576 frame with 16:15 pixels is shown
    // 768 wide; in 384x384 the scale is min(0.5, 0.67, 1) = 0.5, giving 384x288.
    const double scale =
        std::min({double(bounds.width()) / shownWidth, double(bounds.height()) / frame.height(), 1.0});
    // A very flat frame could round to nothing: 4000x2 in 100x100 has a height of 0.05, raised to
    // 1.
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
    // A 1920x1080 frame in 960x540 qualifies if its format does. Non-square pixels usually give
    // another size and so take the framework's route.
    const bool halved = size == QSize(info.width / 2, info.height / 2) && PackedFrameHalver::canHalve(info);
    QImage image = halved ? halvePackedFrame(frame) : convertWithFramework(frame, size);
    gst_video_frame_unmap(&frame);
    return image;
}

QImage PreviewFrameConverter::halvePackedFrame(const GstVideoFrame& frame)
{
    QImage image =
        m_images.image(QSize(GST_VIDEO_FRAME_WIDTH(&frame) / 2, GST_VIDEO_FRAME_HEIGHT(&frame) / 2));
    PackedFrameHalver::halve(frame, image);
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
        // The converter takes ownership of the options, so they are not freed here.
        m_converter.reset(gst_video_converter_new(const_cast<GstVideoInfo*>(&frame.info), &output, options));
        m_converterInput = frame.info;
        // Recorded even when no converter could be made, so further frames of the same kind return
        // empty without trying or warning again.
        m_converterSize = size;
        if (!m_converter)
            qCWarning(lcMedia) << "No converter for the preview's frames of"
                               << gst_video_format_to_string(GST_VIDEO_FRAME_FORMAT(&frame));
    }
    if (!m_converter)
        return {};
    QImage image = m_images.image(size);
    GstVideoInfo output = outputInfo(frame.info, size);
    // QImage decides its own row length, so its stride and size must replace the computed ones
    // before mapping.
    output.stride[0] = int(image.bytesPerLine());
    output.size = gsize(image.sizeInBytes());
    // Wraps the image's own memory without a free function: the converter writes straight into the
    // picture, and the image must outlive the buffer.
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
