#pragma once

#include "platform/media/CaptureOutput.h"
#include "platform/media/GstRef.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <atomic>
#include <functional>
#include <gst/app/gstappsink.h>

namespace platform {

// The camera's picture for a preview canvas. It keeps only the newest frame and hands it to the main
// thread when the main thread is free to take it, so a slow or blocked viewer sees fewer frames while
// capture and recording go on at full rate. Frames are scaled in the pipeline to the size they are
// shown at, and while the output is inactive none is converted at all.
//
// Threads: the getters, the setters and the frame handler run on the main thread; frames arrive on a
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

    // Frames fit within this size, keeping the camera's aspect and never larger than the camera's;
    // an empty size keeps the camera's.
    QSize frameSize() const { return m_frameSize; }
    void setFrameSize(const QSize& size);
    // While inactive, the camera's frames are dropped before conversion and nothing is delivered.
    bool isActive() const { return m_active->load(); }
    void setActive(bool active);

protected:
    Result<QList<ElementRef>> createBranch(const std::shared_ptr<CaptureConnection>& connection) override;

private:
    VideoPreviewOutput() = default;

    static GstFlowReturn takeSample(GstAppSink* sink, gpointer output);
    void applyFrameSize(GstElement* filter) const;
    void willRemoveBranch(const std::shared_ptr<CaptureConnection>& connection) override;
    void storeSample(SampleRef sample);
    void deliverNewestSample();

    std::mutex m_mutex;
    SampleRef m_newestSample;
    bool m_deliveryScheduled = false;

    QImage m_latestFrame;
    FrameHandler m_frameHandler;
    QSize m_frameSize;
    // Read by the branches' drop probes, which share it.
    const std::shared_ptr<std::atomic<bool>> m_active = std::make_shared<std::atomic<bool>>(true);
    struct Branch {
        const CaptureConnection* connection = nullptr;
        ElementRef filter;
    };
    QList<Branch> m_branches;
};

} // namespace platform
