#pragma once

#include "foundation/QueueLock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Result.h"
#include "platform/core/Timer.h"

#include <functional>
#include <memory>
#include <optional>

// Runs a block once on a chosen queue after a delay waited on the timer (the main queue's by default).
// The scheduled wait holds the action, so dropping it does not cancel the block.
//
// Threads: make() may be called from any thread; the wait ends on the timer's thread (the main thread
// for Timer::main()), and the block runs on the target queue.
class DelayedAction final : public std::enable_shared_from_this<DelayedAction> {
    struct Token {};

public:
    using Block = std::function<void()>;

    // Fails with an invalid-argument error, scheduling nothing, when the delay is not finite or its
    // nanoseconds do not fit 64 bits. `queue` must outlive the wait; the main and global queues do.
    static platform::Result<std::shared_ptr<DelayedAction>>
    make(const platform::DispatchQueue& queue, double delaySeconds, Block block,
         const platform::Timer& timer = platform::Timer::main());

    DelayedAction(Token, const platform::DispatchQueue& queue, Block block);

    // Whether the block is still waiting for its deadline.
    bool isPending();

private:
    void fire();

    QueueLock lock;
    std::optional<Block> block;
    const platform::DispatchQueue& queue;
};
