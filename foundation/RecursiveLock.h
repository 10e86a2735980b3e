#pragma once

#include "foundation/Lock.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <type_traits>

// A recursive mutex: the thread that holds it may take it again; it is free once every take has been
// matched by a release.
//
// Threads: callable from any thread; a section runs on the calling thread, inside the lock.
class RecursiveLock final : public Lock {
public:
    template <typename F>
    auto withLock(F&& section) -> std::invoke_result_t<F>
    {
        const Holder holder(*this);
        return std::forward<F>(section)();
    }

    void lock();
    void unlock();
    bool tryLock();

    void perform(const std::function<void()>& section) override { withLock(section); }
    bool tryPerform(const std::function<void()>& section) override;
    bool isHeldByCurrentThread() const override;

private:
    class Holder {
    public:
        explicit Holder(RecursiveLock& owner)
            : m_owner(owner)
        {
            m_owner.lock();
        }
        ~Holder() { m_owner.unlock(); }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

    private:
        RecursiveLock& m_owner;
    };

    std::recursive_mutex lock_;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;
};
