#include "SystemAudioTestSupport.h"
#include "foundation/SystemAudioNotifications.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationToken.h"
#include "recording/systemaudio/SystemAudio.h"

#include <QThread>
#include <gtest/gtest.h>

using qmotest::PulseTestServer;
using systemaudiotest::OwnServer;

namespace {

// Counts the posts of a notification and checks each was posted as the listeners promise.
struct PostCounter {
    explicit PostCounter(const QString& name)
        : token(platform::NotificationCenter::defaultCenter().addObserver(
              name, nullptr, nullptr, [this](const platform::Notification& notification) {
                  ++count;
                  wellFormed = wellFormed && QThread::currentThread() == qApp->thread() &&
                               notification.object() == nullptr && notification.userInfo().isEmpty();
              }))
    {}
    int count = 0;
    bool wellFormed = true;
    platform::NotificationToken token;
};

struct Listeners {
    Listeners()
    {
        SystemAudio::shared();
        drainMainQueue(); // the hardware listeners are installed
    }
    PostCounter devices{systemAudioDevicesChangedNotification().name};
    PostCounter defaultOutput{systemAudioDefaultOutputDeviceChangedNotification().name};
};

// A new sink is a device change that comes after every event before it: once its post has arrived,
// everything earlier has been posted too.
void loadSinkAndWait(const OwnServer& own, Listeners& listeners, const QString& name)
{
    const int before = listeners.devices.count;
    ASSERT_TRUE(own.server->pactl({"load-module", "module-null-sink", "sink_name=" + name}));
    ASSERT_TRUE(waitUntil([&] { return listeners.devices.count > before; }));
}

} // namespace

TEST(SystemAudioNotifications, ADefaultOutputChangeIsPostedOnceAndOnlyWhenItReallyChanged)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    Listeners listeners;
    ASSERT_TRUE(own.server->pactl({"set-default-sink", PulseTestServer::LoopbackSink}));
    ASSERT_TRUE(waitUntil([&] { return listeners.defaultOutput.count == 1; }));
    // The same default again, and a volume change: the server reports both, the default did not change.
    ASSERT_TRUE(own.server->pactl({"set-default-sink", PulseTestServer::LoopbackSink}));
    ASSERT_TRUE(own.server->pactl({"set-sink-volume", PulseTestServer::SpeakersSink, "50%"}));
    loadSinkAndWait(own, listeners, "qmo_test_plugged_in");
    EXPECT_EQ(listeners.defaultOutput.count, 1);
    EXPECT_EQ(listeners.devices.count, 1);
    EXPECT_TRUE(listeners.devices.wellFormed);
    EXPECT_TRUE(listeners.defaultOutput.wellFormed);
}

TEST(SystemAudioNotifications, BothArePostedOnceWhenTheSoundServerComesBack)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    Listeners listeners;
    ASSERT_TRUE(own.server->stop());
    ASSERT_TRUE(own.server->start());
    ASSERT_TRUE(
        waitUntil([&] { return listeners.devices.count >= 1 && listeners.defaultOutput.count >= 1; }));
    loadSinkAndWait(own, listeners, "qmo_test_after_restart");
    // The default output is the same as before the server went away; it is announced once all the same.
    EXPECT_EQ(listeners.defaultOutput.count, 1);
    EXPECT_TRUE(listeners.devices.wellFormed);
    EXPECT_TRUE(listeners.defaultOutput.wellFormed);
}
