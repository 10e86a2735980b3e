/*
 * Throttles a callback; the time is stored before the call, so a nested call within the interval
 * is held back.
 */
#include "update/ZQUpdateAllowOnceEvery.h"

void __ZQUpdateAllowOnceEvery(const std::function<void()>& callback, double* lastTime, double interval,
                              const ZQUpdateClock& clock)
{
    const double now = ZQUpdateClock::secondsSinceReferenceDate(clock.now());
    if (now - *lastTime > interval || now < *lastTime) {
        *lastTime = now;
        callback();
    }
}
