#include "platform/ui/Player.h"

#include "platform/media/PlayerDecoderThreadLimit.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoSink>

namespace platform {

namespace {

QMediaPlayer* newMediaPlayer(QObject* parent)
{
    PlayerDecoderThreadLimit::install(); // before the first decoder is made
    return new QMediaPlayer(parent);
}

} // namespace

Player::Player(const QUrl& url, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_player(newMediaPlayer(this))
    , m_audioOutput(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audioOutput);
    connect(m_player, &QMediaPlayer::metaDataChanged, this, [this] {
        updatePresentationSize(m_player->metaData().value(QMediaMetaData::Resolution).toSize());
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        emit playingChanged(state == QMediaPlayer::PlayingState);
    });
    // A stopped player shows no picture: once the movie is read, it waits paused on its first frame.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia && m_player->playbackState() == QMediaPlayer::StoppedState)
            m_player->pause();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& reason) {
                if (error == QMediaPlayer::NoError)
                    return;
                const QString text = reason.isEmpty() ? QStringLiteral("error %1").arg(int(error)) : reason;
                if (!m_player->audioOutput()) {
                    emit failed(text);
                    return;
                }
                // The sound output fails the whole movie when its server has gone away; the picture
                // needs none, and a file that is no movie fails again without it.
                qWarning("Playing %s without sound: %s", qPrintable(m_url.toDisplayString()),
                         qPrintable(text));
                reloadWithoutSound();
            });
    m_player->setSource(url);
}

void Player::reloadWithoutSound()
{
    m_player->setAudioOutput(nullptr);
    m_player->setSource(QUrl()); // the same source again would be ignored
    m_player->setSource(m_url);
}

Player::~Player()
{
    m_player->stop();
}

bool Player::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void Player::play()
{
    m_player->play();
}

void Player::pause()
{
    m_player->pause();
}

MediaTime Player::currentTime() const
{
    return MediaTime(m_player->position(), 1000);
}

void Player::seek(const MediaTime& time)
{
    if (!time.isNumeric())
        return;
    m_player->setPosition(time.convertScale(1000).value);
}

void Player::setVideoOutput(QObject* output)
{
    disconnect(m_sinkConnection);
    m_player->setVideoOutput(output);
    if (QVideoSink* sink = output ? m_player->videoSink() : nullptr)
        // Queued: the sink signals while it holds the lock that videoSize() takes.
        m_sinkConnection = connect(
            sink, &QVideoSink::videoSizeChanged, this,
            [this, sink = QPointer<QVideoSink>(sink)] {
                if (sink)
                    updatePresentationSize(sink->videoSize());
            },
            Qt::QueuedConnection);
}

void Player::updatePresentationSize(const QSize& size)
{
    if (!size.isValid() || size.isEmpty() || size == m_presentationSize)
        return;
    m_presentationSize = size;
    emit presentationSizeChanged(size);
}

} // namespace platform
