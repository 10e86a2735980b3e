/*
 * Checks the order, concurrency and timing of DispatchQueue's serial, global and main queues.
 * Items record what they saw in captured locals, and the test waits for them before it reads the
 * results. The tests run on the main thread, so items for the main queue get their turn only while
 * waitUntil or drainMainQueue lets its loop run.
 */
#include "platform/core/DispatchQueue.h"
#include "tests/support/MainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

TEST(DispatchQueue, SerialQueueRunsItemsInOrderOneAtATime)
{
    DispatchQueue queue(QStringLiteral("serial"));
    // Needs no lock: only items of the serial queue append to it, and the test reads it after the
    // last one has run.
    std::vector<int> order;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::vector<std::thread> submitters;
    for (int thread = 0; thread < 4; ++thread) {
        submitters.emplace_back([&, thread] {
            for (int i = 0; i < 100; ++i) {
                // The value carries both submitter and position: item 37 of thread 2 is 2037,
                // split again below by / 1000 and % 1000.
                queue.async([&, value = thread * 1000 + i] {
                    if (running.fetch_add(1) != 0)
                        overlapped = true;
                    order.push_back(value);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (std::thread& submitter : submitters)
        submitter.join();
    // All submitters have been joined, so this empty item lines up behind their 400 and returns
    // once those are done.
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 400u);
    for (int thread = 0; thread < 4; ++thread) {
        std::vector<int> own;
        for (const int value : order)
            if (value / 1000 == thread)
                own.push_back(value % 1000);
        // Items of different threads may interleave freely; only the order within one submitter is
        // fixed.
        EXPECT_TRUE(std::is_sorted(own.begin(), own.end())) << "items of one submitter ran out of order";
    }
}

TEST(DispatchQueue, SyncReturnsTheResultAndRunsInsideTheQueue)
{
    DispatchQueue queue(QStringLiteral("results"));
    EXPECT_FALSE(queue.isCurrent());
    const int result = queue.sync([&] { return queue.isCurrent() ? 7 : -1; });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(queue.sync([&] { return queue.sync([] { return 3; }); }), 3) << "sync from inside runs at once";
}

TEST(DispatchQueue, GlobalQueueRunsItemsConcurrently)
{
    // Also with a worker idle from an earlier item, as in a running application.
    DispatchQueue::global().sync([] {});
    ASSERT_TRUE(DispatchQueue::waitForWorkers(std::chrono::seconds(10)));
    std::latch bothStarted(2);
    std::atomic<int> finished = 0;
    for (int i = 0; i < 2; ++i) {
        DispatchQueue::global().async([&] {
            bothStarted.arrive_and_wait(); // would never return if the items ran one after the other
            ++finished;
        });
    }
    EXPECT_TRUE(waitUntil([&] { return finished == 2; }));
}

TEST(DispatchQueue, MainQueueRunsOnTheMainThread)
{
    std::atomic<bool> ranOnMain = false;
    std::atomic<bool> ran = false;
    std::thread other([&] {
        DispatchQueue::main().async([&] {
            ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            ran = true;
        });
    });
    other.join();
    ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(DispatchQueue::main().isCurrent());
    EXPECT_EQ(DispatchQueue::main().sync([] { return 5; }), 5) << "sync onto main from main runs at once";
}

TEST(DispatchQueue, SyncOntoMainFromAnotherThreadWaitsForTheLoop)
{
    std::atomic<int> result = 0;
    std::thread other([&] { result = DispatchQueue::main().sync([] { return 11; }); });
    // The wait must come before the join: joining first would block the main thread while the
    // other thread waits for it to run the item.
    ASSERT_TRUE(waitUntil([&] { return result.load() == 11; }));
    other.join();
}

TEST(DispatchQueue, AsyncAfterWaitsAtLeastTheDelay)
{
    DispatchQueue queue(QStringLiteral("later"));
    QElapsedTimer timer;
    // Started before the item is queued, so the measured time can't fall short of the real delay.
    // The -1 below means not fired yet.
    timer.start();
    std::atomic<qint64> firedAfter = -1;
    queue.asyncAfter(150ms, [&] { firedAfter = timer.elapsed(); });
    ASSERT_TRUE(waitUntil([&] { return firedAfter.load() >= 0; }));
    EXPECT_GE(firedAfter.load(), 150);
}

// A wait past an int of milliseconds (about 24.8 days) once wrapped around to a wait of a millisecond.
TEST(DispatchQueue, AsyncAfterAWaitLongerThanATimerCanHoldDoesNotFireEarly)
{
    bool farFired = false;
    bool nearFired = false;
    // Cut to 32 bits, 2^32 + 1 ms would be 1 ms, well ahead of the 20 ms item that ends the wait.
    DispatchQueue::main().asyncAfter(std::chrono::milliseconds((1LL << 32) + 1), [&] { farFired = true; });
    DispatchQueue::main().asyncAfter(20ms, [&] { nearFired = true; });
    ASSERT_TRUE(waitUntil([&] { return nearFired; }));
    drainMainQueue();
    EXPECT_FALSE(farFired);
}
