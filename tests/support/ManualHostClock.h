#pragma once

#include "platform/core/HostClock.h"
#include "platform/core/Timer.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

// A host clock that stands still until the test moves it on, and a timer on that clock: work scheduled
// on it runs when the clock reaches its time, in time order, and may schedule more work.
//
// Threads: now() and schedule() may be called from any thread; the work runs on the thread that calls
// advance(), with the clock set to the work's time.
class ManualHostClock final : public platform::HostClock, public platform::Timer {
public:
    explicit ManualHostClock(platform::HostTime start = platform::HostTime::fromNanoseconds(1000))
        : m_now(start)
    {}

    platform::HostTime now() const override { return m_now; }

    void schedule(std::chrono::nanoseconds delay, Work work) const override
    {
        const std::lock_guard lock(m_mutex);
        m_pending.emplace(m_now.load() + std::max(delay, std::chrono::nanoseconds(0)), std::move(work));
    }

    void advance(std::chrono::nanoseconds duration)
    {
        const platform::HostTime end = m_now.load() + duration;
        while (auto work = takeDueBy(end))
            work();
        m_now = end;
    }

private:
    Work takeDueBy(platform::HostTime end)
    {
        const std::lock_guard lock(m_mutex);
        if (m_pending.empty() || m_pending.begin()->first > end)
            return {};
        auto first = m_pending.begin();
        m_now = std::max(m_now.load(), first->first);
        Work work = std::move(first->second);
        m_pending.erase(first);
        return work;
    }

    std::atomic<platform::HostTime> m_now;
    mutable std::mutex m_mutex;
    mutable std::multimap<platform::HostTime, Work> m_pending;
};
