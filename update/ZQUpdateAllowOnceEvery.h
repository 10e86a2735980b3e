#pragma once

#include "update/ZQUpdateClock.h"
#include "update/ZQUpdateExport.h"

#include <functional>

// Runs the callback when more than interval seconds have passed since *lastTime (seconds since the
// reference date, 0 at first), and then stores the current time there. A last time in the future (the
// wall clock went back) lets the callback through as well, so a clock change never silences it.
//
// Threads: runs the callback on the calling thread; the caller keeps *lastTime to one thread at a time.
ZQUPDATE_EXPORT void __ZQUpdateAllowOnceEvery(const std::function<void()>& callback, double* lastTime,
                                              double interval,
                                              const ZQUpdateClock& clock = ZQUpdateClock::system());
