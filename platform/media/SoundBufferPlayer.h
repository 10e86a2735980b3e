#pragma once

#include "platform/core/HostTime.h"
#include "platform/media/GstRef.h"
#include "platform/media/SoundBuffer.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Plays one sound buffer on the sound server, its start anchored to an instant of the host clock: the
// buffer's sample at t seconds sounds at that instant plus t, as the pipeline's clock is the monotonic
// host clock and its base time is the instant. A start in the past plays what is still ahead.
//
// The player prepares at once; its status becomes readyToPlay when the sound server has taken the
// first samples, or failed.
//
// Threads: main thread only; the status handler runs there.
class SoundBufferPlayer final : public std::enable_shared_from_this<SoundBufferPlayer> {
    struct Token {};

public:
    enum class Status { Unknown, ReadyToPlay, Failed };
    using StatusHandler = std::function<void(Status)>;

    // `device` is the sound server's sink name; empty plays on the default output.
    static std::shared_ptr<SoundBufferPlayer> create(SoundBuffer buffer, const QString& device = {});

    explicit SoundBufferPlayer(Token, SoundBuffer buffer);
    ~SoundBufferPlayer();
    SoundBufferPlayer(const SoundBufferPlayer&) = delete;
    SoundBufferPlayer& operator=(const SoundBufferPlayer&) = delete;

    Status status() const { return m_status; }
    void setStatusHandler(StatusHandler handler) { m_statusHandler = std::move(handler); }

    // Starts playing from the buffer's start at that host instant; only once, and only when ready.
    bool play(HostTime startTime);
    bool isPlaying() const { return m_playing; }
    // The host instant the buffer's start sounds at, once playing.
    std::optional<HostTime> startTime() const { return m_startTime; }
    const SoundBuffer& buffer() const { return m_buffer; }

private:
    void prepare(const QString& device);
    void setStatus(Status status);
    static GstBusSyncReply busMessage(GstBus* bus, GstMessage* message, gpointer data);

    SoundBuffer m_buffer;
    ElementRef m_pipeline;
    Status m_status = Status::Unknown;
    bool m_playing = false;
    std::optional<HostTime> m_startTime;
    StatusHandler m_statusHandler;
};

} // namespace platform
