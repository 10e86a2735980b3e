#pragma once

#include <functional>

// A lock that runs critical sections one at a time. Callers normally use the concrete classes'
// withLock(), which also returns the section's result.
//
// Threads: callable from any thread; a section runs while its caller waits, on the calling thread
// (on the lock's private queue for a QueueLock).
class Lock {
public:
    virtual ~Lock() = default;

    // Runs the section exclusively and waits for it.
    virtual void perform(const std::function<void()>& section) = 0;
    // Runs the section exclusively only when the lock is free at once; tells whether it ran.
    virtual bool tryPerform(const std::function<void()>& section) = 0;
    // Whether the calling thread is inside a section of this lock.
    virtual bool isHeldByCurrentThread() const = 0;
};
