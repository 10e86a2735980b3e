/*
 * Turns a countdown length into a single prepared buffer and starts it at a given host time.
 * play() decodes the two resources on first use, mixes them and creates a new player for each
 * call. A player that is ready starts at once; otherwise its status handler calls start() later
 * with the same anchor.
 */
#include "app/canvas/CountdownSound.h"

#include "app/SessionViewsLogging.h"
#include "platform/media/SoundBufferPlayer.h"

using namespace platform;

CountdownSound::CountdownSound(std::optional<QString> countSoundPath, std::optional<QString> finalSoundPath,
                               QString soundDevice)
    : m_countSoundPath(std::move(countSoundPath))
    , m_finalSoundPath(std::move(finalSoundPath))
    , m_soundDevice(std::move(soundDevice))
{}

CountdownSound::~CountdownSound() = default;

SoundBuffer CountdownSound::mixCountdownSound(qint64 duration, const std::optional<SoundBuffer>& tick,
                                              const std::optional<SoundBuffer>& clapper)
{
    // For a duration of 3 the ticks go in at 1, 2 and 3 s, the clapper at 4 s, and the buffer ends
    // at 5 s.
    SoundBuffer mixed(double(duration) + 2.0);
    if (tick)
        for (qint64 n = 1; n <= duration; ++n)
            if (mixed.mix(*tick, double(n), 1.0) < 0)
                qCWarning(lcSessionViews) << "The countdown's tick could not be placed at" << n << "s";
    if (clapper && mixed.mix(*clapper, double(duration) + 1.0, 1.0) < 0)
        qCWarning(lcSessionViews) << "The countdown's clapper could not be placed";
    return mixed;
}

const std::optional<SoundBuffer>&
CountdownSound::decodedSound(const std::optional<QString>& path,
                             std::optional<std::optional<SoundBuffer>>& cache)
{
    if (!cache) {
        // Filled before decoding, so a missing path or a failed decode also counts as tried: the
        // part stays silent and the warning is not repeated at each countdown.
        cache.emplace();
        if (path) {
            auto decoded = SoundBuffer::decode(*path);
            if (decoded)
                cache->emplace(std::move(decoded).value());
            else
                qCWarning(lcSessionViews)
                    << "The countdown sound is left out:" << decoded.error().localizedDescription();
        }
    }
    return *cache;
}

void CountdownSound::play(qint64 duration, HostTime anchor)
{
    SoundBuffer mixed = mixCountdownSound(duration, decodedSound(m_countSoundPath, m_countSound),
                                          decodedSound(m_finalSoundPath, m_finalSound));
    m_player = SoundBufferPlayer::create(std::move(mixed), m_soundDevice);
    m_playerHasStarted = false;
    if (m_player->status() == SoundBufferPlayer::Status::ReadyToPlay) {
        start(anchor);
        return;
    }
    // The player is captured weakly because it keeps this handler; a shared pointer would make the
    // two hold each other.
    m_player->setStatusHandler([this, alive = std::weak_ptr<bool>(m_alive),
                                player = std::weak_ptr<SoundBufferPlayer>(m_player),
                                anchor](SoundBufferPlayer::Status status) {
        // The alive check comes first, since the members may be read only while this object
        // exists. A player replaced by a later play() no longer matches m_player and is ignored.
        if (!alive.lock() || player.lock() != m_player || m_playerHasStarted ||
            status != SoundBufferPlayer::Status::ReadyToPlay)
            return;
        start(anchor);
    });
}

void CountdownSound::start(HostTime at)
{
    m_playerHasStarted = true;
    if (!m_player->play(at))
        qCWarning(lcSessionViews) << "The countdown sound did not start";
}
