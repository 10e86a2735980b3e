/*
 * Tracks which threads are inside a gate by listing their ids under one mutex. A call enters, runs
 * its callback with the mutex released, then leaves and wakes a closer that waits for other
 * threads.
 */
#include "platform/core/CallbackGate.h"

#include <algorithm>

namespace platform {

bool CallbackGate::runIfOpen(const std::function<void()>& callback)
{
    if (!enter())
        return false;
    callback();
    leave();
    return true;
}

void CallbackGate::close()
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    // m_closed is already set, so no new entry can prolong this wait.
    m_left.wait(lock, [this] { return !othersInside(); });
}

bool CallbackGate::isOpen() const
{
    const std::lock_guard lock(m_mutex);
    return !m_closed;
}

bool CallbackGate::enter()
{
    const std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    m_inside.push_back(std::this_thread::get_id());
    return true;
}

void CallbackGate::leave()
{
    {
        const std::lock_guard lock(m_mutex);
        // A nested call lists its thread twice; one entry goes per leave, so the outer call still
        // counts.
        const auto entry = std::find(m_inside.begin(), m_inside.end(), std::this_thread::get_id());
        if (entry != m_inside.end())
            m_inside.erase(entry);
    }
    m_left.notify_all();
}

bool CallbackGate::othersInside() const
{
    const auto self = std::this_thread::get_id();
    return std::any_of(m_inside.begin(), m_inside.end(), [self](std::thread::id id) { return id != self; });
}

} // namespace platform
