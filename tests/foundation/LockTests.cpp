/*
 * Puts the lock types under contention from std::thread workers and checks what a caller can
 * observe: overlapping sections, lost increments, returned values and ownership. One template
 * drives the three exclusive locks through the same workload, and the remaining tests probe
 * nesting, failed attempts and guarded containers. Workers are joined before their results are
 * read, which makes reading the plain locals they wrote well defined.
 */
#include "foundation/QueueLock.h"
#include "foundation/ReadWriteLock.h"
#include "foundation/RecursiveLock.h"
#include "foundation/RingBuffer.h"
#include "foundation/SimpleThreadSafeValue.h"
#include "foundation/UnfairLock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Two threads each run many sections; a section that sees another one inside has found an overlap.
template <typename L>
void expectExclusive(L& lock)
{
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    // Not atomic on purpose of the check: only the lock orders these increments, so a lost update
    // shows as a total below 2 * 2000 = 4000.
    long long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            lock.withLock([&] {
                // fetch_add returns the old value, so anything but 0 means the other thread is
                // still between its own add and sub.
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++counter;
                inside.fetch_sub(1);
            });
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 4000);
}

} // namespace

TEST(Locks, SectionsOfTwoThreadsNeverOverlap)
{
    QueueLock queueLock;
    expectExclusive(queueLock);
    RecursiveLock recursiveLock;
    expectExclusive(recursiveLock);
    UnfairLock unfairLock;
    expectExclusive(unfairLock);
}

TEST(Locks, QueueLockReturnsEachSectionsResult)
{
    QueueLock lock;
    std::atomic<int> mismatches = 0;
    auto work = [&](int base) {
        for (int i = 0; i < 500; ++i)
            if (lock.withLock([&] { return base + i; }) != base + i)
                ++mismatches;
    };
    // The bases keep the result ranges apart, 0 to 499 and 100000 to 100499, so a result handed to
    // the wrong thread cannot match.
    std::thread first(work, 0);
    std::thread second(work, 100000);
    first.join();
    second.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(lock.isHeldByCurrentThread());
    EXPECT_TRUE(lock.withLock([&] { return lock.isHeldByCurrentThread(); }));
}

TEST(Locks, RecursiveLockNestsAndIsFreeOnlyAfterEveryUnlock)
{
    RecursiveLock lock;
    lock.lock();
    EXPECT_EQ(lock.withLock([] { return 3; }), 3) << "the holder takes it again without blocking";
    lock.lock();
    // The probe needs a thread of its own, since the holder would simply nest. It gives back what
    // it took, so the lock is left as it was found.
    const auto anotherThreadTakesIt = [&] {
        bool taken = false;
        std::thread other([&] {
            taken = lock.tryLock();
            if (taken)
                lock.unlock();
        });
        other.join();
        return taken;
    };
    lock.unlock();
    EXPECT_FALSE(anotherThreadTakesIt()) << "one take is still unmatched";
    EXPECT_TRUE(lock.isHeldByCurrentThread());
    lock.unlock();
    EXPECT_TRUE(anotherThreadTakesIt());
    EXPECT_FALSE(lock.isHeldByCurrentThread());
}

TEST(Locks, TryPerformFailsWhileAnotherThreadHolds)
{
    UnfairLock lock;
    lock.lock();
    // Joined before the unlock below; otherwise the attempt could come after the release and
    // succeed.
    std::thread other([&] { EXPECT_FALSE(lock.tryPerform([] {})); });
    other.join();
    lock.unlock();
    EXPECT_TRUE(lock.tryPerform([] {}));
}

TEST(GuardedValues, ThreadSafeValueRingBufferAndReadWriteLock)
{
    SimpleThreadSafeValue<int> value(1);
    std::thread adder([&] {
        for (int i = 0; i < 1000; ++i)
            value.modify([](int& v) { ++v; });
    });
    for (int i = 0; i < 1000; ++i)
        value.modify([](int& v) { ++v; });
    adder.join();
    EXPECT_EQ(value.value(), 2001);

    RingBuffer<int> ring(3);
    std::vector<int> removed;
    ring.willRemoveElementHandler = [&](const int& element) { removed.push_back(element); };
    // With room for three, appending 4 pushes out 1 and appending 5 pushes out 2; the handler sees
    // them in that order.
    for (int i = 1; i <= 5; ++i)
        ring.append(i);
    EXPECT_EQ(ring.elements(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(removed, (std::vector<int>{1, 2}));
    EXPECT_EQ(ring.removeFirst(), 3);
    EXPECT_EQ(ring.count(), 2);

    ReadWriteLock readWrite;
    int shared = 0;
    readWrite.write([&] { shared = 5; });
    EXPECT_EQ(readWrite.read([&] { return shared; }), 5);
}
