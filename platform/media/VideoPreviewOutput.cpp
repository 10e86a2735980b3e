#include "platform/media/VideoPreviewOutput.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/MediaErrors.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

namespace platform {

namespace {

using WeakOutput = std::weak_ptr<CaptureOutput>;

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

Result<QList<ElementRef>> VideoPreviewOutput::createBranch(const std::shared_ptr<CaptureConnection>&)
{
    const ElementRef queue = makeElement("queue");
    const ElementRef convert = makeElement("videoconvert");
    const ElementRef filter = makeElement("capsfilter");
    const ElementRef sink = makeElement("appsink");
    if (!queue || !convert || !filter || !sink)
        return MediaErrors::encoderNotAvailable(QStringLiteral("video preview"));
    // The preview never holds up the other branches of the camera: a frame it has no time for is dropped.
    g_object_set(queue.get(), "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64(0),
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(queue.get()), "leaky", "downstream");
    const CapsRef caps =
        CapsRef::adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
    g_object_set(filter.get(), "caps", caps.get(), nullptr);
    g_object_set(sink.get(), "drop", TRUE, "max-buffers", 1u, "sync", FALSE, "async", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &VideoPreviewOutput::takeSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new WeakOutput(weak_from_this()),
                               [](gpointer weak) { delete static_cast<WeakOutput*>(weak); });
    return QList<ElementRef>{queue, convert, filter, sink};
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
    if (!sample)
        return;
    m_latestFrame = imageOf(std::move(sample));
    if (m_frameHandler && !m_latestFrame.isNull())
        m_frameHandler(m_latestFrame);
}

} // namespace platform
