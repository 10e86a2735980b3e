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
