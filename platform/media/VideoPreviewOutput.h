#pragma once

#include "platform/media/CaptureOutput.h"
#include "platform/media/GstRef.h"

#include <QImage>
#include <QSize>
#include <atomic>
#include <functional>
#include <gst/app/gstappsink.h>

namespace platform {

// The camera's picture for a preview canvas. It keeps only the newest frame and hands it to the main
// thread when the main thread is free to take it, so a slow or blocked viewer sees fewer frames while
// capture and recording go on at full rate. Each frame is scaled and converted once, straight from the
// camera's frame to the size it is shown at, and while the output is inactive none is converted at all.
//
// Threads: the getters, the setters and the frame handler run on the main thread; frames arrive on a
// streaming thread, which converts the frame, stores the newest image and schedules its delivery.
class VideoPreviewOutput final : public CaptureOutput {
public:
    // A new frame (RGB32), on the main thread.
    using FrameHandler = std::function<void(const QImage& frame)>;

    static std::shared_ptr<VideoPreviewOutput> create();
    ~VideoPreviewOutput() override;

    bool acceptsMediaType(MediaType type) const override { return type == MediaType::Video; }

    // The last frame delivered; null before the first.
    QImage latestFrame() const { return m_latestFrame; }
    void setFrameHandler(FrameHandler handler);

    // Frames fit within this size, keeping the camera's aspect and never larger than the camera's;
    // an empty size keeps the camera's.
    QSize frameSize() const;
    void setFrameSize(const QSize& size);
    // While inactive, the camera's frames are dropped before conversion and nothing is delivered.
    bool isActive() const { return m_active->load(); }
    void setActive(bool active);

protected:
    Result<QList<ElementRef>> createBranch(const std::shared_ptr<CaptureConnection>& connection) override;

private:
    VideoPreviewOutput() = default;

    static GstFlowReturn takeSample(GstAppSink* sink, gpointer branch);
    // A frame the main thread has not taken yet is stale once a newer one comes; letting it go before
    // the newer one is converted lets the conversion reuse its pixels, so that a main thread that falls
    // behind never makes the preview hold a third picture.
    void discardWaitingFrame();
    void storeFrame(QImage frame);
    void deliverNewestFrame();

    mutable std::mutex m_mutex;
    QImage m_newestFrame;
    bool m_deliveryScheduled = false;
    // Read by the streaming threads as they scale.
    QSize m_frameSize;

    QImage m_latestFrame;
    FrameHandler m_frameHandler;
    // Read by the branches' drop probes, which share it.
    const std::shared_ptr<std::atomic<bool>> m_active = std::make_shared<std::atomic<bool>>(true);
};

} // namespace platform
