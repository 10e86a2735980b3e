/*
 * Interpolates linearly between two values by the eased fraction: from 1 to 0, a fraction of 0.4
 * gives 0.6. Without a duration it shows the end value.
 */
#include "platform/ui/BasicAnimation.h"

namespace platform {

void BasicAnimation::applyAt(double localTime, Values& values) const
{
    const double fraction = duration > 0.0 ? timingFunction.value(localTime / duration) : 1.0;
    values.insert(keyPath, fromValue + (toValue - fromValue) * fraction);
}

} // namespace platform
