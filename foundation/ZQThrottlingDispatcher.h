#pragma once

#include "platform/core/DispatchQueue.h"
#include "platform/core/Result.h"
#include "platform/core/Timer.h"

#include <functional>
#include <memory>

enum ZQThrottlingMode : long {
    ZQThrottlingModeBetweenStarts = 0,
    ZQThrottlingModeBetweenExecutions = 1,
};

// Collapses a stream of blocks so that at most one runs per interval: measured between starts (mode 0)
// or from the end of one run to the start of the next (mode 1). Of the blocks submitted while one
// waits, only the latest runs. Releasing the dispatcher drops a pending block; a timer that fires later
// finds nothing to do.
//
// Threads: dispatch() may be called from any thread and waits only for a short section on the private
// throttling queue. Timer firings run on the timer's thread and work in that section; blocks run on
// the execution queue, never inside it.
class ZQThrottlingDispatcher final {
public:
    using Block = std::function<void()>;

    // Fails with "queue != nil" or "seconds > 0.0" when there is no queue or the interval is not above
    // zero (NaN included). `queue` must outlive the dispatcher's last run.
    static platform::Result<std::unique_ptr<ZQThrottlingDispatcher>>
    make(const platform::DispatchQueue* queue, double seconds, long mode = ZQThrottlingModeBetweenStarts,
         const platform::Timer& timer = platform::Timer::main());

    ~ZQThrottlingDispatcher();
    ZQThrottlingDispatcher(const ZQThrottlingDispatcher&) = delete;
    ZQThrottlingDispatcher& operator=(const ZQThrottlingDispatcher&) = delete;

    void dispatch(Block block);

    struct State;

private:
    explicit ZQThrottlingDispatcher(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};
