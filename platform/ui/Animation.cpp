/*
 * Maps a time on the parent's time line to a position within one pass of the animation, and hands
 * that to applyAt() of the subclass. When localTime() finds that the animation does not show,
 * apply() leaves the values untouched.
 */
#include "platform/ui/Animation.h"

#include <cmath>

namespace platform {

double Animation::currentMediaTime(const HostClock& clock)
{
    return double(clock.now().nanoseconds()) / 1e9;
}

double Animation::activeDuration() const
{
    const double cycle = duration * (autoreverses ? 2.0 : 1.0);
    return cycle * (repeatCount > 0.0 ? repeatCount : 1.0);
}

// With a duration of 0.25, reversing and repeated twice, a cycle is 0.5 and the active time 1.0;
// at 0.4 the animation is on its way back, at 0.5 - 0.4 = 0.1.
std::optional<double> Animation::localTime(double parentTime) const
{
    const double active = activeDuration();
    double t = parentTime - beginTime;
    if (t < 0.0) {
        if (fillMode != FillMode::Backwards && fillMode != FillMode::Both)
            return std::nullopt;
        t = 0.0;
    }
    bool ended = false;
    if (t >= active) {
        if (fillMode != FillMode::Forwards && fillMode != FillMode::Both)
            return std::nullopt;
        t = active;
        ended = true;
    }
    // Also keeps fmod() below from dividing by a zero cycle.
    if (duration <= 0.0)
        return 0.0;
    const double cycle = duration * (autoreverses ? 2.0 : 1.0);
    double inCycle = std::fmod(t, cycle);
    if (ended && active > 0.0 && inCycle == 0.0)
        inCycle = cycle; // the end of the last cycle, not the start of another
    if (autoreverses && inCycle > duration)
        inCycle = cycle - inCycle;
    return inCycle;
}

void Animation::apply(double parentTime, Values& values) const
{
    if (const auto t = localTime(parentTime))
        applyAt(*t, values);
}

} // namespace platform
