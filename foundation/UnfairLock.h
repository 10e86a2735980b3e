#pragma once

#include "foundation/Lock.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <type_traits>

// A plain, non-recursive mutex for the shortest sections. Taking it twice on one thread deadlocks.
//
// Threads: callable from any thread; a section runs on the calling thread, inside the lock.
class UnfairLock final : public Lock {
public:
    template <typename F>
    auto withLock(F&& section) -> std::invoke_result_t<F>
    {
        const std::lock_guard guard(*this);
        return std::forward<F>(section)();
    }

    void lock();
    void unlock();
    bool try_lock();

    void perform(const std::function<void()>& section) override { withLock(section); }
    bool tryPerform(const std::function<void()>& section) override;
    bool isHeldByCurrentThread() const override { return m_owner == std::this_thread::get_id(); }

private:
    std::mutex lock_;
    std::atomic<std::thread::id> m_owner{};
};
