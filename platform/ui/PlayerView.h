#pragma once

#include <QPointer>
#include <QWidget>

class QSlider;
class QToolButton;
class QVideoWidget;

namespace platform {

class Player;
class VideoFrameRelay;

// Shows a player's picture, in its own colours, with a small bar below it: play/pause and the position, which
// the user can drag to seek.
//
// Threads: main thread only.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(QWidget* parent = nullptr);
    ~PlayerView() override;

    Player* player() const { return m_player; }
    // The view does not own the player.
    void setPlayer(Player* player);

    QToolButton* playButton() const { return m_playButton; }
    QSlider* positionSlider() const { return m_position; }

private:
    void showPlaying(bool playing);

    QPointer<Player> m_player;
    QVideoWidget* m_video;
    VideoFrameRelay* m_relay;
    QToolButton* m_playButton;
    QSlider* m_position;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace platform
