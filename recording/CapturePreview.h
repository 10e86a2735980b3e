#pragma once

#include <QImage>
#include <QObject>

// The running session's picture for a canvas: the camera's newest frame, whichever capture controller
// the session has now (a discard replaces it). Frames come only as fast as the main thread takes them;
// capture and recording never wait for a viewer.
//
// Threads: lives on the main thread; frameChanged is emitted there, latestFrame() is read there.
class CapturePreview : public QObject {
    Q_OBJECT
public:
    explicit CapturePreview(QObject* parent = nullptr);

    // RGB32; null before the first frame and after the camera went away.
    QImage latestFrame() const { return m_latestFrame; }

    // Used by the session controller.
    void showFrame(const QImage& frame);
    void clear();

signals:
    void frameChanged(const QImage& frame);

private:
    QImage m_latestFrame;
};
