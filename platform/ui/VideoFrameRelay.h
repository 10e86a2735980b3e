#pragma once

#include <QObject>
#include <QPointer>

class QVideoFrame;
class QVideoSink;

namespace platform {

// Stands between a player and the sink that shows its picture: every frame the player gives its input
// reaches the display in RGB (see VideoFrameColorConverter), so that it shows in its own colours.
//
// Threads: made and used on the main thread. The input's frames are converted on the thread that
// hands them over (a streaming thread of the media framework, or the main thread) and reach the
// display on the main thread, in order.
class VideoFrameRelay : public QObject {
    Q_OBJECT
public:
    // The display is not owned, and may go first.
    explicit VideoFrameRelay(QVideoSink* display, QObject* parent = nullptr);
    ~VideoFrameRelay() override;

    // Where the player puts its picture.
    QVideoSink* input() const { return m_input; }

private:
    void show(const QVideoFrame& frame);

    QVideoSink* m_input;
    QPointer<QVideoSink> m_display;
};

} // namespace platform
