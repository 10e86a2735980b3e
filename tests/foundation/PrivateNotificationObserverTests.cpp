/*
 * Posts to the process-wide default notification center and checks what typed observers receive.
 * The handle returned by observe keeps the registration alive, and dropping it ends the callbacks.
 * Given the main queue, a callback waits until that queue is drained; given no queue, it runs
 * before post returns. Each handle is declared after the locals its callback captures, so it is
 * destroyed before them.
 */
#include "foundation/PrivateNotificationObserver.h"
#include "foundation/SystemAudioNotifications.h"
#include "platform/core/DispatchQueue.h"
#include "tests/support/MainQueue.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <vector>

using platform::DispatchQueue;
using platform::Notification;
using platform::NotificationCenter;

namespace {

const TypedNotification<QString> nameChanged{QStringLiteral("Test.nameChanged"),
                                             QStringLiteral("Test.nameChanged.userInfo")};

} // namespace

TEST(PrivateNotificationObserver, SystemAudioNotificationsKeepTheirNames)
{
    EXPECT_EQ(systemAudioDevicesChangedNotification().name, QStringLiteral("SystemAudio.devicesChanged"));
    EXPECT_EQ(systemAudioDevicesChangedNotification().userInfoKey,
              QStringLiteral("SystemAudio.devicesChanged.userInfo"));
    EXPECT_EQ(systemAudioDefaultOutputDeviceChangedNotification().name,
              QStringLiteral("SystemAudio.defaultOutputDeviceChanged"));
    EXPECT_EQ(systemAudioDefaultOutputDeviceChangedNotification().userInfoKey,
              QStringLiteral("SystemAudio.defaultOutputDeviceChanged.userInfo"));
    // Comparing addresses shows that repeated calls return one shared object, not an equal copy.
    EXPECT_EQ(&systemAudioDevicesChangedNotification(), &systemAudioDevicesChangedNotification());
}

TEST(PrivateNotificationObserver, NotificationWithoutUserInfoArrivesWithoutPayload)
{
    std::vector<std::optional<NoPayload>> payloads;
    const auto observer = PrivateNotificationObserver::observe<NoPayload>(
        systemAudioDefaultOutputDeviceChangedNotification(), nullptr, &DispatchQueue::main(),
        [&](const Notification&, std::optional<NoPayload> payload) { payloads.push_back(payload); });
    // Posted without user info: the callback must still run, with an empty optional in place of
    // the payload.
    NotificationCenter::defaultCenter().post(systemAudioDefaultOutputDeviceChangedNotification().name);
    EXPECT_TRUE(payloads.empty()) << "delivery belongs on the main queue";
    drainMainQueue();
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_FALSE(payloads[0].has_value());
}

TEST(PrivateNotificationObserver, PayloadOfTheRightTypeIsPassedOn)
{
    std::vector<std::optional<QString>> payloads;
    const auto observer = PrivateNotificationObserver::observe<QString>(
        nameChanged, nullptr, nullptr,
        [&](const Notification&, std::optional<QString> payload) { payloads.push_back(payload); });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(nameChanged.name, nullptr, {{nameChanged.userInfoKey, QStringLiteral("camera")}});
    // The value 42 sits under the right key but is no QString, and the next post has a QString
    // under another key. Both still reach the callback, as nullopt; the number is not turned into
    // the text "42".
    center.post(nameChanged.name, nullptr, {{nameChanged.userInfoKey, 42}});
    center.post(nameChanged.name, nullptr, {{QStringLiteral("another key"), QStringLiteral("camera")}});
    const std::vector<std::optional<QString>> expected{QStringLiteral("camera"), std::nullopt, std::nullopt};
    // No drain comes first, because without a queue all three callbacks have already run inside
    // their posts.
    EXPECT_EQ(payloads, expected);
}

TEST(PrivateNotificationObserver, DroppingTheObserverStopsTheCallback)
{
    int calls = 0;
    auto observer = PrivateNotificationObserver::observe<QString>(
        nameChanged, nullptr, nullptr, [&](const Notification&, std::optional<QString>) { ++calls; });
    NotificationCenter::defaultCenter().post(nameChanged.name);
    observer.reset();
    // Same post as before the reset, so a count of 2 would mean that the registration outlived its
    // handle.
    NotificationCenter::defaultCenter().post(nameChanged.name);
    EXPECT_EQ(calls, 1);
}
