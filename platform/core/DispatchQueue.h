#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace platform {

// A queue of work items. The main queue runs items on the Qt event loop of the application's main
// thread; the global queue runs them concurrently on a shared worker pool; a serial queue runs them one
// at a time, in the order they arrived, on the pool.
//
// Threads: every operation is safe from any thread. Items of the main queue run on the main thread,
// those of the global and serial queues on the pool's worker threads (docs/threads.md).
//
// sync() waits until the item has run. On a serial queue it is served in order with the asynchronous
// items before it; from inside the queue itself (or from the main thread onto the main queue) it runs
// the item at once, since waiting there could never end.
class DispatchQueue {
public:
    using WorkItem = std::function<void()>;

    static DispatchQueue& main();
    static DispatchQueue& global();
    // Waits until the worker threads have run every item given to the global and serial queues so
    // far; false when the timeout passed first. For the end of a process that checks what is left.
    static bool waitForWorkers(std::chrono::milliseconds timeout);

    // A new serial queue.
    explicit DispatchQueue(const QString& label = {});
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    QString label() const;
    bool isCurrent() const;

    void async(WorkItem item) const;
    void asyncAfter(std::chrono::nanoseconds delay, WorkItem item) const;
    void sync(const WorkItem& item) const;

    template <typename F>
    requires(!std::is_void_v<std::invoke_result_t<F>>) auto sync(F&& function) const
        -> std::invoke_result_t<F>
    {
        std::optional<std::invoke_result_t<F>> result;
        sync(WorkItem([&] { result.emplace(function()); }));
        return std::move(*result);
    }

    class Implementation;

private:
    explicit DispatchQueue(std::shared_ptr<Implementation> implementation);
    std::shared_ptr<Implementation> m_implementation;
};

} // namespace platform
