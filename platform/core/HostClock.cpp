/*
 * Reads the monotonic clock behind one shared instance.
 */
#include "platform/core/HostClock.h"

#include <ctime>

namespace platform {

HostTime MonotonicHostClock::now() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened first, so the product is computed in 64 bits.
    return HostTime::fromNanoseconds(qint64(now.tv_sec) * 1'000'000'000 + qint64(now.tv_nsec));
}

const HostClock& HostClock::system()
{
    static const MonotonicHostClock clock;
    return clock;
}

} // namespace platform
