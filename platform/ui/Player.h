#pragma once

#include "platform/core/MediaTime.h"

#include <QObject>
#include <QSize>
#include <QUrl>

class QAudioOutput;
class QMediaPlayer;

namespace platform {

// Plays one movie, with all its sound tracks mixed, and tells the size its picture is shown at once
// that is known. When the sound cannot be played, it plays the picture alone.
//
// Threads: main thread only; signals are emitted there.
class Player : public QObject {
    Q_OBJECT
public:
    explicit Player(const QUrl& url, QObject* parent = nullptr);
    ~Player() override;

    QUrl url() const { return m_url; }
    // Empty until the movie has been read far enough.
    QSize presentationSize() const { return m_presentationSize; }
    bool isPlaying() const;

    void play();
    void pause();
    // Where the movie stands, in milliseconds (the media framework's unit); zero before it is read.
    MediaTime currentTime() const;
    // Moves to the time, to the nearest millisecond; a time that is not a number is ignored.
    void seek(const MediaTime& time);
    QMediaPlayer* mediaPlayer() const { return m_player; }
    // Where the picture goes (a video widget or sink); the player follows its frame size as well.
    void setVideoOutput(QObject* output);

signals:
    void presentationSizeChanged(QSize size);
    void playingChanged(bool playing);
    // The movie cannot be played; the reason is the media framework's, as plain text.
    void failed(const QString& reason);

private:
    void updatePresentationSize(const QSize& size);
    void reloadWithoutSound();

    QUrl m_url;
    QMediaPlayer* m_player;
    QAudioOutput* m_audioOutput;
    QSize m_presentationSize;
    QMetaObject::Connection m_sinkConnection;
};

} // namespace platform
