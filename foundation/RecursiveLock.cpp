/*
 * Tracks owner and depth beside a recursive mutex, changing both only while holding it.
 */
#include "foundation/RecursiveLock.h"

void RecursiveLock::lock()
{
    lock_.lock();
    m_owner = std::this_thread::get_id();
    ++m_depth;
}

void RecursiveLock::unlock()
{
    // The owner is cleared before the mutex is released; afterwards, this could erase the next
    // holder's id.
    if (--m_depth == 0)
        m_owner = std::thread::id();
    lock_.unlock();
}

bool RecursiveLock::tryLock()
{
    if (!lock_.try_lock())
        return false;
    m_owner = std::this_thread::get_id();
    ++m_depth;
    return true;
}

bool RecursiveLock::tryPerform(const std::function<void()>& section)
{
    if (!tryLock())
        return false;
    section();
    unlock();
    return true;
}

bool RecursiveLock::isHeldByCurrentThread() const
{
    return m_owner == std::this_thread::get_id();
}
