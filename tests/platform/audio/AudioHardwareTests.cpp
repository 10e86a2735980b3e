/*
 * Tests the device interface against real PulseAudio servers: lookup, default output, volume,
 * mute, and losing and regaining the connection. Tests that change a server start a private one,
 * so that the shared server keeps the state other tests expect. Changes are made or confirmed
 * through pactl, which acts as a second client and sees what the server really holds. Calls return
 * their results directly, while change signals arrive through the Qt event loop, so a test has to
 * wait for them or deliver them before it counts.
 */
#include "platform/audio/AudioHardware.h"
#include "tests/support/PulseTestServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;
using qmotest::PulseTestServer;

namespace {

using PrivateServer = qmotest::PrivatePulseServer;

// Turns a failed lookup into NoAudioDevice, so that tests can compare ids directly; those that
// need the error code call deviceForUID themselves.
AudioDeviceID idOf(AudioHardware& hardware, const QString& uniqueID)
{
    const auto id = hardware.deviceForUID(uniqueID);
    return id ? id.value() : NoAudioDevice;
}

// A blocking call answers only after the server has sent everything before it; then the queued
// signals of those events are delivered.
void deliverPendingEvents(AudioHardware& hardware)
{
    (void)hardware.defaultOutputDevice();
    QCoreApplication::processEvents();
}

} // namespace

TEST(AudioHardware, LooksDevicesUpByUniqueIDAndBack)
{
    AudioHardware hardware;
    ASSERT_TRUE(hardware.isConnected());
    const AudioDeviceID speakers = idOf(hardware, PulseTestServer::SpeakersSink);
    const AudioDeviceID microphone = idOf(hardware, PulseTestServer::MicrophoneSource);
    ASSERT_NE(speakers, NoAudioDevice);
    ASSERT_NE(microphone, NoAudioDevice);
    EXPECT_NE(speakers, microphone);
    // Asking again has to give the same id, because callers keep ids and compare them.
    EXPECT_EQ(idOf(hardware, PulseTestServer::SpeakersSink), speakers);
    EXPECT_EQ(hardware.deviceUID(speakers).value(), PulseTestServer::SpeakersSink);
    EXPECT_EQ(hardware.deviceName(speakers).value(), "Test Speakers");
    EXPECT_EQ(hardware.deviceName(microphone).value(), "Test Microphone");
    EXPECT_TRUE(hardware.isOutputDevice(speakers).value());
    EXPECT_FALSE(hardware.isOutputDevice(microphone).value());

    const auto devices = hardware.devices();
    ASSERT_TRUE(devices.ok());
    QStringList names;
    for (const AudioDeviceID device : devices.value())
        names << hardware.deviceUID(device).value();
    // Order matters in the comparison below: the sinks come first, then the sources.
    QStringList expected{PulseTestServer::SpeakersSink, PulseTestServer::LoopbackSink,
                         PulseTestServer::MicrophoneFeedSink, PulseTestServer::MicrophoneSource,
                         PulseTestServer::SilentMicrophoneSource};
    // Some of these names may be in the list already, and each device is expected only once.
    for (const QString& kind : PulseTestServer::MicrophoneKinds)
        if (!expected.contains(kind))
            expected << kind;
    EXPECT_EQ(names, expected);
}

TEST(AudioHardware, UnknownDevicesAreErrors)
{
    AudioHardware hardware;
    for (const QString& uniqueID : {QString(), QStringLiteral("no-such-device")}) {
        const auto id = hardware.deviceForUID(uniqueID);
        ASSERT_FALSE(id.ok());
        EXPECT_EQ(id.error().code(), AudioHardwareBadDeviceError);
    }
    // The reserved id and one that was never given out have to fail alike, for reading and for
    // setting.
    for (const AudioDeviceID device : {NoAudioDevice, AudioDeviceID(4711)}) {
        EXPECT_EQ(hardware.deviceName(device).error().code(), AudioHardwareBadDeviceError);
        EXPECT_EQ(hardware.setDefaultOutputDevice(device).error().code(), AudioHardwareBadDeviceError);
        EXPECT_EQ(hardware.setMuted(device, AudioScope::Output, true).error().code(),
                  AudioHardwareBadDeviceError);
    }
    const AudioDeviceID microphone = idOf(hardware, PulseTestServer::MicrophoneSource);
    // The device exists but is an input, so the error says the operation is not possible, not that
    // the device is unknown.
    EXPECT_EQ(hardware.setDefaultOutputDevice(microphone).error().code(), AudioHardwareIllegalOperationError);
}

TEST(AudioHardware, ADeviceThatVanishedIsAnError)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    AudioHardware hardware(own.server->serverAddress());
    ASSERT_TRUE(own.server->pactl({"load-module", "module-null-sink", "sink_name=short_lived"}).ok());
    // The id is taken while the sink still exists, so the calls below use one that was valid once.
    const AudioDeviceID device = idOf(hardware, "short_lived");
    ASSERT_NE(device, NoAudioDevice);
    ASSERT_TRUE(own.server->pactl({"unload-module", "module-null-sink"}).ok()); // all of them
    // Neither a setter nor a getter may go on answering from what was known before the sink was
    // unloaded.
    EXPECT_EQ(hardware.setVolume(device, AudioScope::Output, 0.5f).error().code(),
              AudioHardwareBadDeviceError);
    EXPECT_EQ(hardware.deviceUID(device).error().code(), AudioHardwareBadDeviceError);
}

TEST(AudioHardware, SettingTheDefaultOutputIsSeenByOthersAndReportedOnce)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    AudioHardware hardware(own.server->serverAddress());
    // Set up before the first change, so that no signal is missed.
    QSignalSpy changes(&hardware, &AudioHardware::defaultOutputDeviceChanged);
    const AudioDeviceID loopback = idOf(hardware, PulseTestServer::LoopbackSink);

    ASSERT_TRUE(hardware.setDefaultOutputDevice(loopback).ok());
    // Read back through the server itself, which shows that the change reached it and not only
    // this object.
    EXPECT_EQ(own.server->defaultSinkName(), PulseTestServer::LoopbackSink);
    EXPECT_EQ(hardware.defaultOutputDevice().value(), loopback);
    // Runs the event loop until the first signal comes, for at most ten seconds.
    ASSERT_TRUE(changes.wait(10000));
    // The wait ends at the first signal, so a second one for the same change might still be
    // queued; this delivers it before the count.
    deliverPendingEvents(hardware);
    EXPECT_EQ(changes.count(), 1);

    // Other server changes, and setting the same default again, are no default-output change.
    ASSERT_TRUE(hardware.setDefaultOutputDevice(loopback).ok());
    ASSERT_TRUE(own.server->pactl({"set-default-source", PulseTestServer::SilentMicrophoneSource}).ok());
    ASSERT_TRUE(hardware.setVolume(loopback, AudioScope::Output, 0.3f).ok());
    deliverPendingEvents(hardware);
    // A new default source, a volume change and the same default sink again leave the count at
    // one.
    EXPECT_EQ(changes.count(), 1);

    // This time another client makes the change, and it must be reported in the same way.
    ASSERT_TRUE(own.server->pactl({"set-default-sink", PulseTestServer::SpeakersSink}).ok());
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(changes.count(), 2);
}

TEST(AudioHardware, LoadingASinkChangesTheDeviceList)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    AudioHardware hardware(own.server->serverAddress());
    QSignalSpy changes(&hardware, &AudioHardware::devicesChanged);
    ASSERT_TRUE(own.server->pactl({"load-module", "module-null-sink", "sink_name=plugged_in"}).ok());
    ASSERT_TRUE(changes.wait(10000));
    // Once the signal has arrived, the new sink can already be looked up.
    EXPECT_NE(idOf(hardware, "plugged_in"), NoAudioDevice);
}

TEST(AudioHardware, VolumeAndMuteAreSetAndReadBack)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    AudioHardware hardware(own.server->serverAddress());
    const AudioDeviceID speakers = idOf(hardware, PulseTestServer::SpeakersSink);
    const AudioDeviceID microphone = idOf(hardware, PulseTestServer::MicrophoneSource);

    ASSERT_TRUE(hardware.setVolume(speakers, AudioScope::Output, 0.25f).ok());
    // PulseAudio keeps volumes as whole steps, 65536 of them for full volume, so a value may come
    // back slightly off; one step is well below this tolerance.
    EXPECT_NEAR(hardware.volume(speakers, AudioScope::Output).value(), 0.25f, 1e-4);
    EXPECT_TRUE(own.server->pactl({"get-sink-volume", PulseTestServer::SpeakersSink})->contains("25%"));
    // The input side of a sink is its monitor, which has a volume of its own: setting it to 0.5
    // leaves the output at 0.25.
    ASSERT_TRUE(hardware.setVolume(speakers, AudioScope::Input, 0.5f).ok()); // the sink's monitor
    EXPECT_NEAR(hardware.volume(speakers, AudioScope::Input).value(), 0.5f, 1e-4);
    EXPECT_NEAR(hardware.volume(speakers, AudioScope::Output).value(), 0.25f, 1e-4);
    ASSERT_TRUE(hardware.setVolume(microphone, AudioScope::Input, 0.75f).ok());
    EXPECT_NEAR(hardware.volume(microphone, AudioScope::Input).value(), 0.75f, 1e-4);

    const auto pair = hardware.preferredStereoChannels(speakers, AudioScope::Output);
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(hardware.setChannelVolume(speakers, AudioScope::Output, pair->second, 1.0f).ok());
    // The volume of a device is the mean of its channels: one stays at 0.25, the other is now 1.0,
    // which gives 0.625.
    EXPECT_NEAR(hardware.volume(speakers, AudioScope::Output).value(), (0.25f + 1.0f) / 2, 1e-4);

    ASSERT_TRUE(hardware.setMuted(speakers, AudioScope::Output, true).ok());
    EXPECT_TRUE(hardware.isMuted(speakers, AudioScope::Output).value());
    EXPECT_EQ(own.server->pactl({"get-sink-mute", PulseTestServer::SpeakersSink}).value(), "Mute: yes");
    ASSERT_TRUE(hardware.setMuted(microphone, AudioScope::Input, true).ok());
    EXPECT_TRUE(hardware.isMuted(microphone, AudioScope::Input).value());

    // NaN needs its own case, because each comparison with it is false and a check such as "below
    // 0 or above 1" would let it pass.
    for (const float bad : {-0.1f, 1.5f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(hardware.setVolume(speakers, AudioScope::Output, bad).error().code(),
                  AudioHardwareIllegalOperationError);
    // A microphone has no output side to set.
    EXPECT_EQ(hardware.setVolume(microphone, AudioScope::Output, 0.5f).error().code(),
              AudioHardwareIllegalOperationError);
    // The speakers have two channels, so 3 is out of range.
    EXPECT_EQ(hardware.setChannelVolume(speakers, AudioScope::Output, 3, 0.5f).error().code(),
              AudioHardwareIllegalOperationError);
    // Refused calls must leave the volume as it was, still at 0.625.
    EXPECT_NEAR(hardware.volume(speakers, AudioScope::Output).value(), (0.25f + 1.0f) / 2, 1e-4);
}

TEST(AudioHardware, ReconnectsWhenTheServerComesBack)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    AudioHardware hardware(own.server->serverAddress());
    ASSERT_TRUE(hardware.isConnected());
    const AudioDeviceID speakers = idOf(hardware, PulseTestServer::SpeakersSink);

    ASSERT_TRUE(own.server->stop());
    const auto whileAway = hardware.deviceName(speakers);
    ASSERT_FALSE(whileAway.ok());
    // While the server is away the error names the lost connection, so callers can tell this from
    // a device that is gone.
    EXPECT_EQ(whileAway.error().code(), AudioHardwareNotRunningError);
    EXPECT_EQ(hardware.setDefaultOutputDevice(speakers).error().code(), AudioHardwareNotRunningError);

    // Created while the server is down, so the wait below covers its return.
    QSignalSpy changes(&hardware, &AudioHardware::devicesChanged);
    ASSERT_TRUE(own.server->start());
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_TRUE(hardware.isConnected());
    // Ids survive a reconnect: the device with the same unique id gets its old number back, so ids
    // held by callers stay usable.
    EXPECT_EQ(idOf(hardware, PulseTestServer::SpeakersSink), speakers);
    EXPECT_EQ(hardware.deviceName(speakers).value(), "Test Speakers");
}

TEST(AudioHardware, WithoutAServerEveryCallFailsAtOnce)
{
    QTemporaryDir folder;
    // The folder exists but holds no socket, so the connection is refused at once and does not
    // depend on any server of the machine.
    AudioHardware hardware("unix:" + folder.filePath("no-server"));
    EXPECT_FALSE(hardware.isConnected());
    EXPECT_EQ(hardware.devices().error().code(), AudioHardwareNotRunningError);
    EXPECT_EQ(hardware.deviceForUID(PulseTestServer::SpeakersSink).error().code(),
              AudioHardwareNotRunningError);
    // The connection is checked before the device: the error is "not running", although id 1 was
    // never given out either.
    EXPECT_EQ(hardware.setVolume(1, AudioScope::Output, 0.5f).error().code(), AudioHardwareNotRunningError);
}
