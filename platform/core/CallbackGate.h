#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Guards the callback of one registration (an observer, a notification block): calls run only while
// the gate is open, and close() waits for calls still running on other threads, so a callback never
// runs after its registration has been removed. A call that closes its own gate does not wait for
// itself.
//
// Threads: every operation is safe from any thread; runIfOpen() runs the callback on the calling
// thread.
class CallbackGate {
public:
    CallbackGate() = default;
    CallbackGate(const CallbackGate&) = delete;
    CallbackGate& operator=(const CallbackGate&) = delete;

    // Runs the callback unless the gate is closed; tells whether it ran.
    bool runIfOpen(const std::function<void()>& callback);
    void close();
    bool isOpen() const;

private:
    bool enter();
    void leave();
    bool othersInside() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_left;
    std::vector<std::thread::id> m_inside;
    bool m_closed = false;
};

} // namespace platform
