/*
 * Runs the latest of the submitted blocks on a caller's queue, spaced by a one-shot timer.
 * dispatch() stores the block in the shared State on the private throttling queue and arms the
 * timer when nothing is under way; the firing comes back to that queue and hands the block to the
 * execution queue. In mode 0 the next interval is armed at that hand-over, in mode 1 when the
 * block has returned. The destructor cancels on the same queue, so later firings do nothing.
 */
#include "foundation/ZQThrottlingDispatcher.h"

#include "foundation/GenericError.h"

#include <QLoggingCategory>
#include <chrono>

using namespace platform;

namespace {
Q_LOGGING_CATEGORY(lcThrottling, "qmo.foundation.throttling")
} // namespace

// Everything here but the two queue pointers, the interval and the mode is touched only on the
// throttling queue. Timer work holds the state weakly, so a firing after release reaches nothing.
struct ZQThrottlingDispatcher::State : std::enable_shared_from_this<State> {
    State(const DispatchQueue& execution, std::chrono::nanoseconds interval, long throttlingMode,
          const Timer& timerSource)
        : executionQueue(execution)
        , throttle(interval)
        , mode(throttlingMode)
        , timer(timerSource)
    {}

    const DispatchQueue& executionQueue;
    const std::chrono::nanoseconds throttle;
    const long mode;
    // Held by reference, like the execution queue: the timer given to make() must outlive its last
    // arming.
    const Timer& timer;
    DispatchQueue throttlingQueue;
    std::shared_ptr<Block> blockToFire;
    bool timerIsActive = false;
    bool cancelled = false;
    quint64 armings = 0; // a firing counts only for the latest arming, as re-arming a one-shot does

    void arm(std::chrono::nanoseconds delay)
    {
        const quint64 arming = ++armings;
        timer.schedule(delay, [weak = weak_from_this(), arming] {
            if (const auto self = weak.lock())
                self->throttlingQueue.sync([&] { self->fire(arming); });
        });
    }

    void fire(quint64 arming)
    {
        if (cancelled || arming != armings)
            return;
        if (mode == ZQThrottlingModeBetweenStarts)
            fireBetweenStarts();
        else if (mode == ZQThrottlingModeBetweenExecutions)
            fireBetweenExecutions();
    }

    void submit(Block block)
    {
        auto copy = std::make_shared<Block>(std::move(block));
        if (mode == ZQThrottlingModeBetweenStarts) {
            blockToFire = std::move(copy);
            if (!timerIsActive) {
                timerIsActive = true;
                arm(std::chrono::nanoseconds(0));
            }
        } else if (mode == ZQThrottlingModeBetweenExecutions) {
            // During a run blockToFire still holds the running block, so a submission then only
            // replaces it and leaves the arming to runEnded(). Arming here as well would start the
            // wait before the run is over.
            const bool idle = !blockToFire && !timerIsActive;
            blockToFire = std::move(copy);
            if (idle) {
                timerIsActive = true;
                arm(std::chrono::nanoseconds(0));
            }
        }
    }

    // Say the interval is 1 s and A comes at 0, B at 0.2 and C at 0.5: A goes out at once, C
    // replaces B and goes out at 1, and the firing at 2 finds nothing and lets the timer rest.
    void fireBetweenStarts()
    {
        if (!blockToFire) {
            timerIsActive = false;
            return;
        }
        executionQueue.async([block = std::move(blockToFire)] { (*block)(); });
        blockToFire.reset();
        arm(throttle);
    }

    void fireBetweenExecutions()
    {
        timerIsActive = false;
        if (!blockToFire)
            return;
        // The block is shared, not moved out, so that blockToFire stays set for the length of the
        // run; runEnded() then tells by the pointer whether a newer one took its place.
        executionQueue.async([weak = weak_from_this(), block = blockToFire] {
            (*block)();
            if (const auto self = weak.lock())
                self->throttlingQueue.sync([&] { self->runEnded(block); });
        });
    }

    void runEnded(const std::shared_ptr<Block>& ran)
    {
        if (cancelled)
            return;
        if (blockToFire == ran)
            blockToFire.reset();
        // Armed even with nothing waiting, so a block submitted right after the run still waits
        // out the interval.
        timerIsActive = true;
        arm(throttle);
    }
};

Result<std::unique_ptr<ZQThrottlingDispatcher>>
ZQThrottlingDispatcher::make(const DispatchQueue* queue, double seconds, long mode, const Timer& timer)
{
    const auto refuse = [](const char* assertion) -> Error {
        qCCritical(lcThrottling) << "ZQThrottlingDispatcher:" << assertion;
        return GenericError(std::nullopt, std::nullopt, QString::fromLatin1(assertion)).toError();
    };
    if (!queue)
        return refuse("queue != nil");
    if (!(seconds > 0.0))
        return refuse("seconds > 0.0");
    // 0.5 s becomes 500,000,000 ns; the cap keeps huge or infinite intervals below the 64-bit
    // limit of about 9.22e18, beyond which the conversion is undefined.
    const auto interval = std::chrono::nanoseconds(qint64(std::min(seconds * 1e9, 9.2e18)));
    auto state = std::make_shared<State>(*queue, interval, mode, timer);
    return std::unique_ptr<ZQThrottlingDispatcher>(new ZQThrottlingDispatcher(std::move(state)));
}

ZQThrottlingDispatcher::ZQThrottlingDispatcher(std::shared_ptr<State> state)
    : m_state(std::move(state))
{}

ZQThrottlingDispatcher::~ZQThrottlingDispatcher()
{
    // sync() lets a section in progress finish first. A block already handed to the execution
    // queue still runs, but its end arms nothing.
    m_state->throttlingQueue.sync([&] {
        m_state->cancelled = true;
        m_state->blockToFire.reset();
    });
}

void ZQThrottlingDispatcher::dispatch(Block block)
{
    m_state->throttlingQueue.sync([&] { m_state->submit(std::move(block)); });
}
