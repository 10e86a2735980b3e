/*
 * Judges a span by MediaTime's order and sum, its end excluded: from 0 s for 2 s, 0 is inside and
 * 2 is not.
 */
#include "platform/core/MediaTimeRange.h"

namespace platform {

bool MediaTimeRange::isValid() const
{
    // A negative duration in a later epoch would compare above zero, hence the epoch test.
    return start.isValid() && duration.isValid() && duration.epoch == 0 && duration >= MediaTime::zero() &&
           !start.isIndefinite() && !duration.isIndefinite();
}

bool MediaTimeRange::isEmpty() const
{
    return isValid() && duration == MediaTime::zero();
}

MediaTime MediaTimeRange::end() const
{
    return isValid() ? start + duration : MediaTime::invalid();
}

bool MediaTimeRange::containsTime(const MediaTime& time) const
{
    return isValid() && time.isValid() && time >= start && time < end();
}

} // namespace platform
