/*
 * Passes the delay and work on to the main dispatch queue; the timer holds no state, so one shared
 * instance serves all callers.
 */
#include "platform/core/Timer.h"

#include "platform/core/DispatchQueue.h"

namespace platform {

namespace {

class MainQueueTimer final : public Timer {
public:
    void schedule(std::chrono::nanoseconds delay, Work work) const override
    {
        DispatchQueue::main().asyncAfter(delay, std::move(work));
    }
};

} // namespace

const Timer& Timer::main()
{
    static const MainQueueTimer timer;
    return timer;
}

} // namespace platform
