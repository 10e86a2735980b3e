#include "platform/media/VideoPreviewOutput.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/MediaErrors.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

namespace platform {

namespace {

using WeakOutput = std::weak_ptr<CaptureOutput>;
using ActiveFlag = std::shared_ptr<std::atomic<bool>>;

// Owned by the probe and freed with it.
GstPadProbeReturn dropWhileInactive(GstPad*, GstPadProbeInfo*, gpointer active)
{
    return static_cast<const ActiveFlag*>(active)->get()->load() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// A mapped frame that lives as long as the image that shows it.
struct MappedFrame {
    SampleRef sample;
    GstVideoFrame frame;
};

QImage imageOf(SampleRef sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
        return {};
    auto mapped = std::make_unique<MappedFrame>();
    if (!gst_video_frame_map(&mapped->frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ))
        return {};
    mapped->sample = std::move(sample);
    const auto* pixels = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0));
    const int width = GST_VIDEO_FRAME_WIDTH(&mapped->frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&mapped->frame);
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0);
    // The image owns the mapping from here on and releases it with its last copy.
    return QImage(
        pixels, width, height, stride, QImage::Format_RGB32,
        [](void* frame) {
            std::unique_ptr<MappedFrame> owned(static_cast<MappedFrame*>(frame));
            gst_video_frame_unmap(&owned->frame);
        },
        mapped.release());
}

} // namespace

std::shared_ptr<VideoPreviewOutput> VideoPreviewOutput::create()
{
    return std::shared_ptr<VideoPreviewOutput>(new VideoPreviewOutput());
}

VideoPreviewOutput::~VideoPreviewOutput() = default;

void VideoPreviewOutput::setFrameHandler(FrameHandler handler)
{
    m_frameHandler = std::move(handler);
}

void VideoPreviewOutput::setFrameSize(const QSize& size)
{
    const QSize bounds = size.isEmpty() ? QSize() : size;
    if (bounds == m_frameSize)
        return;
    m_frameSize = bounds;
    for (const Branch& branch : std::as_const(m_branches))
        applyFrameSize(branch.filter.get());
}

void VideoPreviewOutput::setActive(bool active)
{
    m_active->store(active);
    if (active)
        return;
    const std::lock_guard lock(m_mutex);
    m_newestSample.reset();
}

void VideoPreviewOutput::applyFrameSize(GstElement* filter) const
{
    const CapsRef caps =
        CapsRef::adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
    // Ranges rather than a fixed size: the scaler fixates them to the largest size that keeps the
    // camera's aspect and is no larger than its frames.
    if (m_frameSize.isValid())
        gst_caps_set_simple(caps.get(), "width", GST_TYPE_INT_RANGE, 1, m_frameSize.width(), "height",
                            GST_TYPE_INT_RANGE, 1, m_frameSize.height(), "pixel-aspect-ratio",
                            GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(filter, "caps", caps.get(), nullptr);
}

Result<QList<ElementRef>>
VideoPreviewOutput::createBranch(const std::shared_ptr<CaptureConnection>& connection)
{
    const ElementRef queue = makeElement("queue");
    // Scales and converts in one pass over the camera's frame.
    const ElementRef convert = makeElement("videoconvertscale");
    const ElementRef filter = makeElement("capsfilter");
    const ElementRef sink = makeElement("appsink");
    if (!queue || !convert || !filter || !sink)
        return MediaErrors::encoderNotAvailable(QStringLiteral("video preview"));
    // The preview never holds up the other branches of the camera: a frame it has no time for is dropped.
    g_object_set(queue.get(), "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64(0),
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(queue.get()), "leaky", "downstream");
    // A picture on screen needs neither dithering nor resampled chroma: without them the conversion
    // costs about half as much.
    gst_util_set_object_arg(G_OBJECT(convert.get()), "dither", "none");
    gst_util_set_object_arg(G_OBJECT(convert.get()), "chroma-mode", "none");
    const PadRef queueSink = PadRef::adopt(gst_element_get_static_pad(queue.get(), "sink"));
    gst_pad_add_probe(queueSink.get(), GST_PAD_PROBE_TYPE_BUFFER, dropWhileInactive, new ActiveFlag(m_active),
                      [](gpointer active) { delete static_cast<ActiveFlag*>(active); });
    applyFrameSize(filter.get());
    g_object_set(sink.get(), "drop", TRUE, "max-buffers", 1u, "sync", FALSE, "async", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &VideoPreviewOutput::takeSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new WeakOutput(weak_from_this()),
                               [](gpointer weak) { delete static_cast<WeakOutput*>(weak); });
    m_branches.append(Branch{connection.get(), filter});
    return QList<ElementRef>{queue, convert, filter, sink};
}

void VideoPreviewOutput::willRemoveBranch(const std::shared_ptr<CaptureConnection>& connection)
{
    m_branches.removeIf([&](const Branch& branch) { return branch.connection == connection.get(); });
}

GstFlowReturn VideoPreviewOutput::takeSample(GstAppSink* sink, gpointer output)
{
    auto sample = SampleRef::adopt(gst_app_sink_pull_sample(sink));
    if (auto self = std::static_pointer_cast<VideoPreviewOutput>(static_cast<WeakOutput*>(output)->lock()))
        if (sample)
            self->storeSample(std::move(sample));
    return GST_FLOW_OK;
}

void VideoPreviewOutput::storeSample(SampleRef sample)
{
    const std::lock_guard lock(m_mutex);
    m_newestSample = std::move(sample);
    if (m_deliveryScheduled)
        return;
    m_deliveryScheduled = true;
    const WeakOutput weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf] {
        if (auto self = std::static_pointer_cast<VideoPreviewOutput>(weakSelf.lock()))
            self->deliverNewestSample();
    });
}

void VideoPreviewOutput::deliverNewestSample()
{
    SampleRef sample;
    {
        const std::lock_guard lock(m_mutex);
        sample = std::move(m_newestSample);
        m_deliveryScheduled = false;
    }
    if (!sample || !m_active->load())
        return;
    m_latestFrame = imageOf(std::move(sample));
    if (m_frameHandler && !m_latestFrame.isNull())
        m_frameHandler(m_latestFrame);
}

} // namespace platform
