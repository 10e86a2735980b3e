#include "platform/core/DispatchQueue.h"

#include "platform/core/CoreLogging.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The worker threads behind the global and serial queues. Threads are added while every worker is
// busy, so an item that waits for another queue never starves it; idle workers end after a while.
class WorkerPool {
public:
    static WorkerPool& shared()
    {
        static WorkerPool* pool = new WorkerPool; // outlives every queue, never destroyed at exit
        return *pool;
    }

    void submit(std::function<void()> item)
    {
        std::unique_lock lock(m_mutex);
        ++m_unfinished;
        m_items.push_back(std::move(item));
        // A woken worker counts as idle until it takes its item, so each waiting item needs an idle
        // worker of its own; otherwise a second item could wait behind the first.
        if (m_items.size() > std::size_t(m_idle)) {
            ++m_threads;
            std::thread([this] { work(); }).detach();
        } else {
            m_wake.notify_one();
        }
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const bool hasItem =
                m_wake.wait_for(lock, std::chrono::seconds(10), [&] { return !m_items.empty(); });
            --m_idle;
            if (!hasItem) {
                --m_threads;
                return;
            }
            std::function<void()> item = std::move(m_items.front());
            m_items.pop_front();
            lock.unlock();
            item();
            lock.lock();
            if (--m_unfinished == 0)
                m_finished.notify_all();
        }
    }

public:
    bool waitUntilIdle(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_finished.wait_for(lock, timeout, [&] { return m_unfinished == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::function<void()>> m_items;
    int m_unfinished = 0; // items given and not yet run to their end
    int m_idle = 0;
    int m_threads = 0;
};

thread_local const DispatchQueue::Implementation* currentSerialQueue = nullptr;

// The main queue is the application's event loop; without an application there is none to run on.
template <typename Function>
void postToMainThread(Function&& function, Qt::ConnectionType type)
{
    if (!QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Function>(function), type))
        qCWarning(lcCore, "Main queue: a work item was dropped, since there is no application to run it.");
}

} // namespace

class DispatchQueue::Implementation : public std::enable_shared_from_this<Implementation> {
public:
    enum class Kind { Main, Global, Serial };

    Implementation(Kind kind, QString label)
        : kind(kind)
        , label(std::move(label))
    {}

    bool isCurrent() const
    {
        switch (kind) {
        case Kind::Main:
            return QCoreApplication::instance() &&
                   QThread::currentThread() == QCoreApplication::instance()->thread();
        case Kind::Global:
            return false;
        case Kind::Serial:
            return currentSerialQueue == this;
        }
        return false;
    }

    void async(WorkItem item)
    {
        switch (kind) {
        case Kind::Main:
            postToMainThread(std::move(item), Qt::QueuedConnection);
            return;
        case Kind::Global:
            WorkerPool::shared().submit(std::move(item));
            return;
        case Kind::Serial:
            enqueue(std::move(item));
            return;
        }
    }

    void sync(const WorkItem& item)
    {
        if (isCurrent()) {
            item();
            return;
        }
        // The main queue waits on this handshake too rather than on Qt's blocking connection, whose
        // semaphore lives where ThreadSanitizer cannot see the order it gives.
        std::mutex doneMutex;
        std::condition_variable doneSignal;
        bool done = false;
        const auto finish = [&] {
            std::lock_guard lock(doneMutex);
            done = true;
            doneSignal.notify_one();
        };
        // Signals the end also when the main loop drops the item unrun, as Qt's blocking call does.
        auto finishing = std::shared_ptr<void>(nullptr, [&](void*) { finish(); });
        if (kind == Kind::Main)
            postToMainThread([item, finishing] { item(); }, Qt::QueuedConnection);
        else
            async([&item, finishing] { item(); });
        finishing.reset();
        std::unique_lock lock(doneMutex);
        doneSignal.wait(lock, [&] { return done; });
    }

    const Kind kind;
    const QString label;

private:
    void enqueue(WorkItem item)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        if (m_draining)
            return;
        m_draining = true;
        WorkerPool::shared().submit([self = shared_from_this()] { self->drain(); });
    }

    void drain()
    {
        currentSerialQueue = this;
        std::unique_lock lock(m_mutex);
        while (!m_items.empty()) {
            WorkItem item = std::move(m_items.front());
            m_items.pop_front();
            lock.unlock();
            item();
            lock.lock();
        }
        m_draining = false;
        currentSerialQueue = nullptr;
    }

    std::mutex m_mutex;
    std::deque<WorkItem> m_items;
    bool m_draining = false;
};

DispatchQueue::DispatchQueue(const QString& label)
    : m_implementation(std::make_shared<Implementation>(Implementation::Kind::Serial, label))
{}

DispatchQueue::DispatchQueue(std::shared_ptr<Implementation> implementation)
    : m_implementation(std::move(implementation))
{}

DispatchQueue::~DispatchQueue() = default;

DispatchQueue& DispatchQueue::main()
{
    static DispatchQueue queue(
        std::make_shared<Implementation>(Implementation::Kind::Main, QStringLiteral("main-thread")));
    return queue;
}

bool DispatchQueue::waitForWorkers(std::chrono::milliseconds timeout)
{
    return WorkerPool::shared().waitUntilIdle(timeout);
}

DispatchQueue& DispatchQueue::global()
{
    static DispatchQueue queue(
        std::make_shared<Implementation>(Implementation::Kind::Global, QStringLiteral("global")));
    return queue;
}

QString DispatchQueue::label() const
{
    return m_implementation->label;
}

bool DispatchQueue::isCurrent() const
{
    return m_implementation->isCurrent();
}

void DispatchQueue::async(WorkItem item) const
{
    m_implementation->async(std::move(item));
}

namespace {

// QTimer takes its interval as an int of milliseconds, so a longer wait is made of several timers.
void startMainThreadTimer(std::chrono::milliseconds remaining, std::function<void()> fire)
{
    constexpr std::chrono::milliseconds longest(std::numeric_limits<int>::max());
    const auto step = std::min(remaining, longest);
    auto next = [rest = remaining - step, fire = std::move(fire)]() mutable {
        if (rest.count() > 0)
            startMainThreadTimer(rest, std::move(fire));
        else
            fire();
    };
    QTimer::singleShot(step, Qt::PreciseTimer, QCoreApplication::instance(), std::move(next));
}

} // namespace

void DispatchQueue::asyncAfter(std::chrono::nanoseconds delay, WorkItem item) const
{
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
    if (milliseconds.count() <= 0) {
        async(std::move(item));
        return;
    }
    // The timer lives on the main thread's event loop; the item then goes to its own queue.
    std::weak_ptr<Implementation> target = m_implementation;
    auto fire = [target, item = std::move(item)]() mutable {
        if (const auto implementation = target.lock())
            implementation->async(std::move(item));
    };
    auto startTimer = [milliseconds, fire = std::move(fire)]() mutable {
        startMainThreadTimer(milliseconds, std::move(fire));
    };
    postToMainThread(std::move(startTimer), Qt::QueuedConnection);
}

void DispatchQueue::sync(const WorkItem& item) const
{
    m_implementation->sync(item);
}

} // namespace platform
