#include "platform/ui/VideoFrameRelay.h"

#include "platform/ui/VideoFrameColorConverter.h"

#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

namespace platform {

VideoFrameRelay::VideoFrameRelay(QVideoSink* display, QObject* parent)
    : QObject(parent)
    , m_input(new QVideoSink(this))
    , m_display(display)
{
    // Direct: the conversion runs where the frame arrives (Qt's GStreamer back-end hands frames over on
    // the main thread, others may not); the converted frame then goes to this object's thread.
    connect(
        m_input, &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame& frame) {
            const QVideoFrame shown = VideoFrameColorConverter::toRgb(frame);
            if (QThread::currentThread() == thread())
                show(shown);
            else
                QMetaObject::invokeMethod(
                    this, [this, shown] { show(shown); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

VideoFrameRelay::~VideoFrameRelay() = default;

void VideoFrameRelay::show(const QVideoFrame& frame)
{
    if (m_display)
        m_display->setVideoFrame(frame);
}

} // namespace platform
