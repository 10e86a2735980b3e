#pragma once

#include "foundation/Lock.h"
#include "platform/core/DispatchQueue.h"

#include <atomic>
#include <type_traits>

// A lock that is a private serial queue: sections from any thread run one at a time in arrival order
// on the queue while the caller waits. Sections must not take the same QueueLock again.
//
// Threads: callable from any thread; sections, and the work handed over with async(), run on the
// lock's private serial queue (a worker of the pool).
class QueueLock final : public Lock {
public:
    QueueLock();

    template <typename F>
    auto withLock(F&& section) -> std::invoke_result_t<F>
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>)
            queue.sync(platform::DispatchQueue::WorkItem(std::forward<F>(section)));
        else
            return queue.sync(std::forward<F>(section));
    }

    // Hands work that must leave a section to the lock's queue without waiting.
    void async(platform::DispatchQueue::WorkItem work) const { queue.async(std::move(work)); }

    void perform(const std::function<void()>& section) override;
    bool tryPerform(const std::function<void()>& section) override;
    bool isHeldByCurrentThread() const override { return queue.isCurrent(); }

private:
    platform::DispatchQueue queue;
};
