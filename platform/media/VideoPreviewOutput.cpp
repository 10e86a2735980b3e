/*
 * Turns one branch of a capture pipeline into QImages for the main thread, with a single frame
 * waiting at a time. Buffers pass a drop probe and a one-buffer queue to an appsink, whose
 * callback takeSample() frees the waiting image, converts the new sample and stores it. The first
 * store schedules a delivery on the main queue; later ones just replace the image until it runs.
 * m_mutex guards the waiting image, the delivery flag and the frame size, while the active flag is
 * an atomic shared with the probes.
 */
#include "platform/media/VideoPreviewOutput.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/PreviewFrameConverter.h"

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

// What each branch's sink calls back with: its own converter, since every branch has its own thread.
struct BranchSink {
    // Weak, so that a branch still in the pipeline does not keep the output alive.
    WeakOutput output;
    PreviewFrameConverter converter;
};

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
    const std::lock_guard lock(m_mutex);
    // A size with a side of zero or less, such as 0x480, is stored as QSize().
    m_frameSize = size.isEmpty() ? QSize() : size;
}

QSize VideoPreviewOutput::frameSize() const
{
    const std::lock_guard lock(m_mutex);
    return m_frameSize;
}

void VideoPreviewOutput::setActive(bool active)
{
    // Stored before the waiting frame is cleared: a conversion under way may still store its image
    // afterwards, and deliverNewestFrame() drops it on seeing the flag.
    m_active->store(active);
    if (active)
        return;
    const std::lock_guard lock(m_mutex);
    m_newestFrame = QImage();
}

Result<QList<ElementRef>> VideoPreviewOutput::createBranch(const std::shared_ptr<CaptureConnection>&)
{
    const ElementRef queue = makeElement("queue");
    const ElementRef sink = makeElement("appsink");
    if (!queue || !sink)
        return MediaErrors::encoderNotAvailable(QStringLiteral("video preview"));
    // The preview never holds up the other branches of the camera: a frame it has no time for is dropped.
    g_object_set(queue.get(), "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64(0),
                 nullptr);
    // One buffer is the queue's whole limit, as zero switches off the byte and time limits;
    // leaking downstream gives up the old buffer for the new one.
    gst_util_set_object_arg(G_OBJECT(queue.get()), "leaky", "downstream");
    const PadRef queueSink = PadRef::adopt(gst_element_get_static_pad(queue.get(), "sink"));
    // The probe owns a copy of the shared pointer, so the flag outlives the output if the pad
    // does.
    gst_pad_add_probe(queueSink.get(), GST_PAD_PROBE_TYPE_BUFFER, dropWhileInactive, new ActiveFlag(m_active),
                      [](gpointer active) { delete static_cast<ActiveFlag*>(active); });
    // The camera's own frames: the sink's thread scales and converts each in one pass.
    const CapsRef raw = CapsRef::adopt(gst_caps_new_empty_simple("video/x-raw"));
    g_object_set(sink.get(), "caps", raw.get(), "drop", TRUE, "max-buffers", 1u, "sync", FALSE, "async",
                 FALSE, "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &VideoPreviewOutput::takeSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new BranchSink{weak_from_this(), {}},
                               [](gpointer branch) { delete static_cast<BranchSink*>(branch); });
    return QList<ElementRef>{queue, sink};
}

GstFlowReturn VideoPreviewOutput::takeSample(GstAppSink* sink, gpointer branch)
{
    const auto sample = SampleRef::adopt(gst_app_sink_pull_sample(sink));
    auto* branchSink = static_cast<BranchSink*>(branch);
    const auto self = std::static_pointer_cast<VideoPreviewOutput>(branchSink->output.lock());
    // Still OK when there is nothing to show: an error returned here would stop the branch's
    // stream.
    if (!self || !sample || !self->isActive())
        return GST_FLOW_OK;
    self->discardWaitingFrame();
    QImage frame = branchSink->converter.convert(sample.get(), self->frameSize());
    if (!frame.isNull())
        self->storeFrame(std::move(frame));
    return GST_FLOW_OK;
}

void VideoPreviewOutput::discardWaitingFrame()
{
    // Declared before the lock, so it is destroyed after the unlock.
    QImage waiting;
    const std::lock_guard lock(m_mutex);
    // Let go outside the lock: its pixels go back to the converter's pool.
    waiting.swap(m_newestFrame);
}

void VideoPreviewOutput::storeFrame(QImage frame)
{
    const std::lock_guard lock(m_mutex);
    m_newestFrame = std::move(frame);
    // If three frames arrive while the main thread is busy, one delivery runs, with the third.
    if (m_deliveryScheduled)
        return;
    m_deliveryScheduled = true;
    const WeakOutput weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf] {
        if (auto self = std::static_pointer_cast<VideoPreviewOutput>(weakSelf.lock()))
            self->deliverNewestFrame();
    });
}

void VideoPreviewOutput::deliverNewestFrame()
{
    QImage frame;
    {
        const std::lock_guard lock(m_mutex);
        frame = std::move(m_newestFrame);
        m_newestFrame = QImage();
        // Cleared under the same lock that takes the frame, so a frame stored from now on
        // schedules its own delivery.
        m_deliveryScheduled = false;
    }
    if (frame.isNull() || !m_active->load())
        return;
    m_latestFrame = std::move(frame);
    // Called without the lock, so the handler may call setActive() or setFrameSize().
    if (m_frameHandler)
        m_frameHandler(m_latestFrame);
}

} // namespace platform
