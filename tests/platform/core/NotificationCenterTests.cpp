/*
 * Posts notifications to centers local to each test and counts or records which blocks run, on
 * which thread and when. A registration lives as long as the token addObserver returns, so the
 * tokens are kept in variables even where nothing else reads them. Blocks registered without a
 * queue run inside post; those given the main queue run only once drainMainQueue is called. The
 * captured variables are read after the poster thread has been joined or the queue drained.
 */
#include "platform/core/DispatchQueue.h"
#include "platform/core/NotificationCenter.h"
#include "tests/support/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace platform;

namespace {

const QString name = QStringLiteral("Test.somethingHappened");

} // namespace

TEST(NotificationCenter, BlockWithoutQueueRunsAtOnceOnThePostingThread)
{
    NotificationCenter center;
    std::thread::id deliveredOn;
    QVariantMap received;
    const NotificationToken token = center.addObserver(name, nullptr, nullptr, [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        received = n.userInfo();
    });
    std::thread poster([&] { center.post(name, nullptr, {{QStringLiteral("value"), 7}}); });
    // Must be read before join, because a joined std::thread no longer reports the id it had.
    const std::thread::id posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(deliveredOn, posterId);
    EXPECT_EQ(received.value(QStringLiteral("value")).toInt(), 7);
}

TEST(NotificationCenter, BlockWithQueueRunsOnThatQueue)
{
    NotificationCenter center;
    std::vector<bool> onMainThread;
    const NotificationToken token =
        center.addObserver(name, nullptr, &DispatchQueue::main(), [&](const Notification&) {
            onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        });
    // Joining proves that post has returned, so the empty list below means the block was queued
    // and not merely late.
    std::thread([&] { center.post(name); }).join();
    EXPECT_TRUE(onMainThread.empty()) << "a queued block must not run before its queue runs it";
    drainMainQueue();
    EXPECT_EQ(onMainThread, std::vector<bool>{true});
}

TEST(NotificationCenter, RegistrationMatchesNameAndSender)
{
    NotificationCenter center;
    // Both senders hold the same value on purpose: a match has to go by address. A null sender at
    // registration accepts posts from any object or from none.
    const int first = 0;
    const int second = 0;
    int fromAny = 0;
    int fromFirst = 0;
    const NotificationToken any =
        center.addObserver(name, nullptr, nullptr, [&](const Notification&) { ++fromAny; });
    const NotificationToken onlyFirst =
        center.addObserver(name, &first, nullptr, [&](const Notification&) { ++fromFirst; });

    center.post(name, &first);
    center.post(name, &second);
    center.post(name);
    center.post(QStringLiteral("Test.otherName"), &first);

    // Three posts carry the name, with sender first, second and none; the fourth has another name
    // and reaches neither block.
    EXPECT_EQ(fromAny, 3);
    EXPECT_EQ(fromFirst, 1);
}

TEST(NotificationCenter, ReleasingTheTokenEndsTheRegistration)
{
    NotificationCenter center;
    int immediate = 0;
    int queued = 0;
    NotificationToken immediateToken =
        center.addObserver(name, nullptr, nullptr, [&](const Notification&) { ++immediate; });
    NotificationToken queuedToken =
        center.addObserver(name, nullptr, &DispatchQueue::main(), [&](const Notification&) { ++queued; });

    // Runs the immediate block now but only queues the other, so that delivery is still waiting
    // when its token goes away.
    center.post(name);
    immediateToken.reset();
    // Assigning an empty token ends the old registration just as reset does.
    queuedToken = NotificationToken();
    center.post(name);
    drainMainQueue();

    EXPECT_EQ(immediate, 1);
    EXPECT_EQ(queued, 0) << "a delivery still queued when the token went must be dropped";
    EXPECT_FALSE(immediateToken.isValid());
}

TEST(NotificationCenter, MovedTokenKeepsTheRegistration)
{
    NotificationCenter center;
    int calls = 0;
    std::optional<NotificationToken> kept;
    {
        NotificationToken token =
            center.addObserver(name, nullptr, nullptr, [&](const Notification&) { ++calls; });
        // The moved-from token is destroyed at the end of this block and must not take the
        // registration with it; only resetting the kept one ends it.
        kept.emplace(std::move(token));
    }
    center.post(name);
    kept.reset();
    center.post(name);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, BlockMayReleaseItsOwnToken)
{
    NotificationCenter center;
    int calls = 0;
    // Declared before it is assigned so that the block can capture it by reference.
    NotificationToken token;
    token = center.addObserver(name, nullptr, nullptr, [&](const Notification&) {
        ++calls;
        // Ends the registration while its own block is still running, so the center must neither
        // destroy the block under it nor hold a lock that reset needs.
        token.reset();
    });
    center.post(name);
    center.post(name);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, DefaultCenterIsOneObject)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
