#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

// The running session's picture for a canvas: the camera's newest frame, whichever capture controller
// the session has now (a discard replaces it). Frames come only as fast as the main thread takes them;
// capture and recording never wait for a viewer. Frames are made at the size of the canvas that shows
// them, and only while one is on screen.
//
// Threads: lives on the main thread; the signals are emitted there, latestFrame() is read there.
class CapturePreview : public QObject {
    Q_OBJECT
public:
    explicit CapturePreview(QObject* parent = nullptr);

    // RGB32; null before the first frame and after the camera went away.
    QImage latestFrame() const { return m_latestFrame; }

    // The size, in device pixels, of the canvas on screen that shows the frames; empty while none is.
    // Frames fit within it, and none is made while it is empty.
    QSize viewSize() const { return m_viewSize; }
    void setViewSize(const QSize& size);

    // Used by the session controller.
    void showFrame(const QImage& frame);
    void clear();

signals:
    void frameChanged(const QImage& frame);
    void viewSizeChanged(const QSize& size);

private:
    QImage m_latestFrame;
    QSize m_viewSize;
};
