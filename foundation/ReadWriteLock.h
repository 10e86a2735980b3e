/*
 * Runs a section on the calling thread under a shared or exclusive guard, released even if the
 * section throws. A section must not take the same lock again.
 */
#pragma once

#include <mutex>
#include <shared_mutex>
#include <type_traits>

// Many readers or one writer at a time.
class ReadWriteLock {
public:
    template <typename F>
    auto read(F&& section) const -> std::invoke_result_t<F>
    {
        const std::shared_lock guard(m_mutex);
        return std::forward<F>(section)();
    }

    template <typename F>
    auto write(F&& section) -> std::invoke_result_t<F>
    {
        const std::unique_lock guard(m_mutex);
        return std::forward<F>(section)();
    }

private:
    mutable std::shared_mutex m_mutex;
};
