/*
 * Holds the newest frame and the view size and signals their changes.
 */
#include "recording/CapturePreview.h"

CapturePreview::CapturePreview(QObject* parent)
    : QObject(parent)
{}

void CapturePreview::showFrame(const QImage& frame)
{
    m_latestFrame = frame;
    emit frameChanged(m_latestFrame);
}

void CapturePreview::clear()
{
    showFrame({});
}

void CapturePreview::setViewSize(const QSize& size)
{
    // Each empty size, such as 0x50, becomes QSize(), so switching between them emits nothing.
    const QSize shown = size.isEmpty() ? QSize() : size;
    if (shown == m_viewSize)
        return;
    m_viewSize = shown;
    emit viewSizeChanged(m_viewSize);
}
