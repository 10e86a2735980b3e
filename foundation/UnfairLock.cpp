/*
 * Wraps a mutex and records its holder; the owner field is written only while the mutex is held.
 */
#include "foundation/UnfairLock.h"

void UnfairLock::lock()
{
    lock_.lock();
    m_owner = std::this_thread::get_id();
}

void UnfairLock::unlock()
{
    // Cleared before the release; afterwards it could wipe out the id of the next holder.
    m_owner = std::thread::id();
    lock_.unlock();
}

bool UnfairLock::try_lock()
{
    if (!lock_.try_lock())
        return false;
    m_owner = std::this_thread::get_id();
    return true;
}

bool UnfairLock::tryPerform(const std::function<void()>& section)
{
    const std::unique_lock guard(*this, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    section();
    return true;
}
