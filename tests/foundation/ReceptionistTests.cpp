/*
 * Changes values in a UserDefaults store and checks when, where and how often a Receptionist
 * passes the change to its handler. Without a queue the handler runs inside setValue on the
 * changing thread; with the main queue it waits for drainMainQueue. The shared pointer returned by
 * make governs the observation: releasing it stops further changes, though a change already queued
 * holds the object until delivered. Handlers write to locals of the test, which therefore have to
 * outlive the delivery.
 */
#include "foundation/Receptionist.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/MainQueue.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using platform::DispatchQueue;
using platform::UserDefaults;

namespace {

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

class ReceptionistTest : public testing::Test {
protected:
    const QString key = QStringLiteral("monitorMicrophoneAudio");
    QTemporaryDir folder;
    // Declared after folder because its initializer uses the folder's path; the reverse order of
    // destruction also lets go of this pointer before the folder is removed.
    std::shared_ptr<UserDefaults> defaults =
        std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
};

} // namespace

TEST_F(ReceptionistTest, WithoutQueueDeliversAtOnceOnTheChangingThread)
{
    std::vector<Receptionist::Info> received;
    std::thread::id deliveredOn;
    const auto receptionist = Receptionist::make(key, defaults, platform::KeyValueObservingOption::New,
                                                 nullptr, [&](const Receptionist::Info& info) {
                                                     received.push_back(info);
                                                     deliveredOn = std::this_thread::get_id();
                                                 });
    std::thread changer([&] { defaults->setValue(key, true); });
    // Read before the join, since a joined std::thread no longer reports the id of the thread it
    // ran.
    const std::thread::id changerId = changer.get_id();
    changer.join();

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(deliveredOn, changerId);
    EXPECT_EQ(received[0].object, defaults);
    EXPECT_EQ(received[0].keyPath, key);
    ASSERT_TRUE(received[0].change.has_value());
    // The new value is in the change because the observation was made with the New option.
    EXPECT_EQ(received[0].change->value(platform::KeyValueChangeNewKey), QVariant(true));
}

TEST_F(ReceptionistTest, WithQueueDeliversThereLater)
{
    std::vector<bool> deliveredOnMain;
    const auto receptionist =
        Receptionist::make(key, defaults, {}, &DispatchQueue::main(),
                           [&](const Receptionist::Info&) { deliveredOnMain.push_back(onMainThread()); });
    // The changing thread has ended before the first check, so the empty list means the delivery
    // is waiting, not that the change is still to come.
    std::thread([&] { defaults->setValue(key, true); }).join();
    EXPECT_TRUE(deliveredOnMain.empty());
    drainMainQueue();
    EXPECT_EQ(deliveredOnMain, std::vector<bool>{true});
}

TEST_F(ReceptionistTest, EachReceptionistOnTheSameKeyPathGetsTheChangeOnce)
{
    int first = 0;
    int second = 0;
    const auto one =
        Receptionist::make(key, defaults, {}, nullptr, [&](const Receptionist::Info&) { ++first; });
    const auto two =
        Receptionist::make(key, defaults, {}, nullptr, [&](const Receptionist::Info&) { ++second; });
    defaults->setValue(key, true);
    // This key begins with the observed one, so matching by prefix would raise both counts to 2.
    defaults->setValue(QStringLiteral("monitorMicrophoneAudioVolume"), 0.5);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(ReceptionistTest, ChangeWithAnotherContextIsNotItsOwn)
{
    int calls = 0;
    const auto receptionist =
        Receptionist::make(key, defaults, {}, nullptr, [&](const Receptionist::Info&) { ++calls; });
    int foreignContext = 0;
    // Called directly with the right key and object, so only the context differs. Neither a
    // foreign pointer nor null may count; the real change afterwards shows that the observation
    // still works.
    receptionist->observeValueForKeyPath(key, defaults.get(), {}, &foreignContext);
    receptionist->observeValueForKeyPath(key, defaults.get(), {}, nullptr);
    EXPECT_EQ(calls, 0);
    defaults->setValue(key, true);
    EXPECT_EQ(calls, 1);
}

TEST_F(ReceptionistTest, QueuedChangeOutlivesItsOwnerThenObservationEnds)
{
    int calls = 0;
    auto receptionist = Receptionist::make(key, defaults, {}, &DispatchQueue::main(),
                                           [&](const Receptionist::Info&) { ++calls; });
    // Watches the lifetime without extending it, so after the reset only the queued change can
    // keep the object alive.
    const std::weak_ptr<Receptionist> watcher = receptionist;
    defaults->setValue(key, true);
    receptionist.reset();
    EXPECT_FALSE(watcher.expired()) << "the queued change holds the receptionist";

    drainMainQueue();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(watcher.expired());
    // The receptionist is gone after the first drain, so this change must leave the count at 1.
    defaults->setValue(key, false);
    drainMainQueue();
    EXPECT_EQ(calls, 1);
}

TEST_F(ReceptionistTest, ReleasedReceptionistHearsNothing)
{
    int calls = 0;
    auto receptionist =
        Receptionist::make(key, defaults, {}, nullptr, [&](const Receptionist::Info&) { ++calls; });
    receptionist.reset();
    defaults->setValue(key, true);
    EXPECT_EQ(calls, 0);
}

TEST_F(ReceptionistTest, InactiveReceptionistDropsChangesEvenAlreadyQueuedOnes)
{
    int calls = 0;
    const auto receptionist = Receptionist::make(key, defaults, {}, &DispatchQueue::main(),
                                                 [&](const Receptionist::Info&) { ++calls; });
    defaults->setValue(key, true);
    // The change is already queued here, so being active has to be judged at delivery, not only
    // when the change arrives.
    receptionist->setActive(false);
    drainMainQueue();
    EXPECT_EQ(calls, 0);

    receptionist->setActive(true);
    defaults->setValue(key, false);
    drainMainQueue();
    // One call, not two: the change dropped while inactive is not delivered later.
    EXPECT_EQ(calls, 1);
}

TEST_F(ReceptionistTest, HandlerMayReleaseItsReceptionist)
{
    int calls = 0;
    // Declared before make is called so that the handler can refer to it. A copy captured at that
    // point would still be null.
    std::shared_ptr<Receptionist> receptionist;
    receptionist = Receptionist::make(key, defaults, {}, nullptr, [&](const Receptionist::Info&) {
        ++calls;
        // Gives up the test's only owning pointer while the handler is running, so the delivery
        // must cope with its receptionist being released midway. The second change then finds no
        // observer.
        receptionist.reset();
    });
    defaults->setValue(key, true);
    defaults->setValue(key, false);
    EXPECT_EQ(calls, 1);
}
