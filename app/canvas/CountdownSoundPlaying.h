#pragma once

#include "platform/core/HostClock.h"

#include <memory>

namespace platform {
class SoundBufferPlayer;
}

// The countdown's sound as the countdown meets it: mixed for a countdown's length and started at the
// host instant its animations start from.
//
// Threads: main thread only.
class CountdownSoundPlaying {
public:
    virtual ~CountdownSoundPlaying() = default;

    // Mixes the sound of a countdown of `duration` seconds and plays it from `anchor` on.
    virtual void play(qint64 duration, platform::HostTime anchor) = 0;
    // Null before the first play().
    virtual std::shared_ptr<platform::SoundBufferPlayer> player() const = 0;
    virtual bool playerHasStarted() const = 0;
};
