#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Schedules work to run once a delay has passed, so that code waiting for time (watchdogs, timeouts)
// can be driven by a test's clock. main() waits real time on the main queue.
//
// Threads: schedule() may be called from any thread; main() runs the work on the main thread; a test's
// timer runs it on the thread that moves its clock on.
class Timer {
public:
    using Work = std::function<void()>;

    virtual ~Timer() = default;

    virtual void schedule(std::chrono::nanoseconds delay, Work work) const = 0;

    static const Timer& main();
};

} // namespace platform
