/*
 * Converts media times to host nanoseconds.
 */
#include "platform/core/HostTime.h"

namespace platform {

HostTime HostTime::fromMediaTime(const MediaTime& time)
{
    const MediaTime converted =
        time.isNumeric() ? time.convertScale(Timescale, RoundingMethod::RoundHalfAwayFromZero) : time;
    // The result of the rescaling is tested, so an infinity that arises there is mapped to a limit
    // as well.
    if (converted.isPositiveInfinity())
        return max();
    if (converted.isNegativeInfinity())
        return min();
    return converted.isNumeric() ? HostTime(converted.value) : HostTime();
}

} // namespace platform
