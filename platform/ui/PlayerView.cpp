/*
 * Joins a player to a video widget, a play button and a position slider. Pictures go from the
 * player through the relay to the widget's sink; the player's signals move the slider and switch
 * the button, whose own signals drive the player. The slider counts in the media player's
 * milliseconds. The player is held by a guarded pointer, so it may be destroyed before the view.
 */
#include "platform/ui/PlayerView.h"

#include "platform/ui/Player.h"
#include "platform/ui/VideoFrameRelay.h"

#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoSink>
#include <QVideoWidget>

namespace platform {

// The relay is built on the video widget's sink, so m_video has to stay declared before m_relay.
PlayerView::PlayerView(QWidget* parent)
    : QWidget(parent)
    , m_video(new QVideoWidget(this))
    , m_relay(new VideoFrameRelay(m_video->videoSink(), this))
    , m_playButton(new QToolButton(this))
    , m_position(new QSlider(Qt::Horizontal, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_video, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addWidget(m_playButton);
    bar->addWidget(m_position, 1);
    layout->addLayout(bar);
    m_playButton->setObjectName("playButton");
    m_position->setObjectName("positionSlider");
    showPlaying(false);
    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
    });
    // sliderMoved comes only from the user's dragging, so the setValue() calls that follow
    // playback do not seek.
    connect(m_position, &QSlider::sliderMoved, this, [this](int position) {
        if (m_player)
            m_player->mediaPlayer()->setPosition(position);
    });
}

PlayerView::~PlayerView()
{
    // The player may outlive the view, and its output, the relay's input, belongs to this view.
    if (m_player)
        m_player->setVideoOutput(nullptr);
}

void PlayerView::setPlayer(Player* player)
{
    // Without this the former player would go on moving the slider and switching the button.
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    if (m_player)
        m_player->setVideoOutput(nullptr);
    m_player = player;
    if (!player)
        return;
    player->setVideoOutput(m_relay->input());
    QMediaPlayer* media = player->mediaPlayer();
    m_connections << connect(player, &Player::playingChanged, this, &PlayerView::showPlaying)
                  << connect(media, &QMediaPlayer::durationChanged, m_position,
                             [this](qint64 duration) { m_position->setRange(0, int(duration)); })
                  << connect(media, &QMediaPlayer::positionChanged, m_position, [this](qint64 position) {
                         // While the user holds the handle, playback does not pull it away.
                         if (!m_position->isSliderDown())
                             m_position->setValue(int(position));
                     });
    // The player may have been loaded or started before it came here, its signals already sent, so
    // the present state is read once.
    m_position->setRange(0, int(media->duration()));
    showPlaying(player->isPlaying());
}

void PlayerView::showPlaying(bool playing)
{
    m_playButton->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_playButton->setToolTip(playing ? tr("Pause") : tr("Play"));
}

} // namespace platform
