#pragma once

#include "platform/media/CaptureOutput.h"
#include "platform/media/GstRef.h"

#include <QImage>
#include <functional>
#include <gst/app/gstappsink.h>

namespace platform {

// The camera's picture for a preview canvas. It keeps only the newest frame and hands it to the main
// thread when the main thread is free to take it, so a slow or blocked viewer sees fewer frames while
// capture and recording go on at full rate.
//
// Threads: the getter, the setter and the frame handler run on the main thread; frames arrive on a
// streaming thread, which only stores the newest one and schedules its delivery.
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

protected:
    Result<QList<ElementRef>> createBranch(const std::shared_ptr<CaptureConnection>& connection) override;

private:
    VideoPreviewOutput() = default;

    static GstFlowReturn takeSample(GstAppSink* sink, gpointer output);
    void storeSample(SampleRef sample);
    void deliverNewestSample();

    std::mutex m_mutex;
    SampleRef m_newestSample;
    bool m_deliveryScheduled = false;

    QImage m_latestFrame;
    FrameHandler m_frameHandler;
};

} // namespace platform
