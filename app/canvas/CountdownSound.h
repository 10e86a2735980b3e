#pragma once

#include "app/canvas/CountdownSoundPlaying.h"
#include "platform/media/SoundBuffer.h"

#include <QString>
#include <optional>

// The countdown's sound: a tick at each second of the countdown and the clapper a second after the
// last, mixed into one buffer from the two resources (each decoded at its first use and kept) and
// played on the sound server.
//
// Threads: main thread only; the player's status handler runs there.
class CountdownSound : public CountdownSoundPlaying {
public:
    // A missing path leaves its part out; an empty device is the default output.
    CountdownSound(std::optional<QString> countSoundPath, std::optional<QString> finalSoundPath,
                   QString soundDevice);
    ~CountdownSound() override;
    CountdownSound(const CountdownSound&) = delete;
    CountdownSound& operator=(const CountdownSound&) = delete;

    // The countdown's sound: each tick's first second at 1 to `duration` seconds, the clapper's at
    // `duration` + 1, in a buffer `duration` + 2 seconds long.
    static platform::SoundBuffer mixCountdownSound(qint64 duration,
                                                   const std::optional<platform::SoundBuffer>& tick,
                                                   const std::optional<platform::SoundBuffer>& clapper);

    void play(qint64 duration, platform::HostTime anchor) override;
    std::shared_ptr<platform::SoundBufferPlayer> player() const override { return m_player; }
    bool playerHasStarted() const override { return m_playerHasStarted; }

private:
    void start(platform::HostTime at);
    const std::optional<platform::SoundBuffer>&
    decodedSound(const std::optional<QString>& path,
                 std::optional<std::optional<platform::SoundBuffer>>& cache);

    const std::optional<QString> m_countSoundPath;
    const std::optional<QString> m_finalSoundPath;
    const QString m_soundDevice;
    std::shared_ptr<platform::SoundBufferPlayer> m_player;
    bool m_playerHasStarted = false;
    // An outer empty optional means not tried yet.
    std::optional<std::optional<platform::SoundBuffer>> m_countSound;
    std::optional<std::optional<platform::SoundBuffer>> m_finalSound;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // what late callbacks check
};
