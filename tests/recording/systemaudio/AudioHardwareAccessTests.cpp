/*
 * Runs the audio device functions against a PulseAudio test server: finding devices, listing
 * outputs, choosing the default output, and setting volume and mute. Tests that only read use the
 * server the process already has, while those that change something create a PrivateServer first.
 * After a change they ask the server itself, through pactl or defaultSinkName(), so a function
 * that merely reports success is not enough to pass. Failing calls are followed by a check that
 * the server's state stayed the same where that matters.
 */
#include "recording/systemaudio/AudioHardwareAccess.h"
#include "tests/support/PulseTestServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using qmotest::PulseTestServer;

namespace {

// Each test case runs in its own process; the ones that change the server point it at one of their own
// before the first call.
struct PrivateServer {
    PrivateServer() { server->useForThisProcess(); }
    // Declared before server, which is started in this directory. In reverse order of destruction
    // the server object goes first and the directory after it.
    QTemporaryDir folder{QMO_BUILD_DIR "/pulse-XXXXXX"};
    std::unique_ptr<PulseTestServer> server = PulseTestServer::startPrivate(folder.path());
};

} // namespace

TEST(AudioHardwareAccess, FindsDevicesByUniqueIDAndBack)
{
    const AudioObjectID speakers = audioDeviceForUID(PulseTestServer::SpeakersSink);
    ASSERT_NE(speakers, 0u);
    EXPECT_EQ(audioDeviceUID(speakers), PulseTestServer::SpeakersSink);
    EXPECT_EQ(audioDeviceName(speakers), "Test Speakers");
    EXPECT_TRUE(audioDeviceCanBeDefaultOutput(speakers));
    EXPECT_FALSE(audioDeviceCanBeDefaultOutput(audioDeviceForUID(PulseTestServer::MicrophoneSource)));

    // An id of 0 stands for no device, so a failed lookup gives 0 and not an error.
    EXPECT_EQ(audioDeviceForUID(""), 0u);
    EXPECT_EQ(audioDeviceForUID("no-such-device"), 0u);
    EXPECT_EQ(audioDeviceUID(0), std::nullopt);
    EXPECT_EQ(audioDeviceUID(987654), std::nullopt);
    // Unlike the unique id, which is absent for an unknown device, the name is an empty string. It
    // must not be a null one, a difference that isEmpty() alone doesn't show.
    const QString noName = audioDeviceName(987654);
    EXPECT_TRUE(noName.isEmpty());
    EXPECT_FALSE(noName.isNull());
    EXPECT_FALSE(audioDeviceCanBeDefaultOutput(0));
}

TEST(AudioHardwareAccess, OutputDevicesLeaveOutInputsAndKeepTheServersOrder)
{
    QStringList names;
    // Dereferencing without a check relies on each listed device having a unique id. The lists are
    // compared whole, so order and extra entries count too.
    for (const AudioObjectID device : systemAudioOutputDeviceIDs())
        names << *audioDeviceUID(device);
    EXPECT_EQ(names, (QStringList{PulseTestServer::SpeakersSink, PulseTestServer::LoopbackSink,
                                  PulseTestServer::MicrophoneFeedSink}));
}

TEST(AudioHardwareAccess, SetsTheDefaultOutputDevice)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    // Looked up only after the private server is in use, because the id has to come from the
    // server that is about to be changed.
    const AudioObjectID loopback = audioDeviceForUID(PulseTestServer::LoopbackSink);
    platform::Error error;
    ASSERT_TRUE(setSystemDefaultOutputDevice(loopback, &error));
    EXPECT_EQ(own.server->defaultSinkName(), PulseTestServer::LoopbackSink);
    EXPECT_EQ(getSystemAudioDeviceProperty(AudioHardwarePropertyDefaultOutputDevice), loopback);
    // A property that isn't known reads as 0, the same as no device.
    EXPECT_EQ(getSystemAudioDeviceProperty(0x64657623 /* 'dev#' */), 0u);

    // Neither no device at all nor an input can become the default output.
    for (const AudioObjectID bad : {AudioObjectID(0), audioDeviceForUID(PulseTestServer::MicrophoneSource)}) {
        ASSERT_FALSE(setSystemDefaultOutputDevice(bad, &error));
        EXPECT_EQ(error.domain(), CoreAudioErrorDomain);
        EXPECT_NE(error.code(), 0);
        EXPECT_EQ(error.localizedDescription(),
                  "The default audio output device on the system could not be changed.");
        // The suggestion repeats the error's own code, so a code of 5 would read "An error
        // occurred. Error code: 5".
        EXPECT_EQ(error.localizedRecoverySuggestion(),
                  QString("An error occurred. Error code: %1").arg(error.code()));
        // The error pointer may be left out, and the failure is then reported by the return value
        // alone.
        EXPECT_FALSE(setSystemDefaultOutputDevice(bad));
    }
    EXPECT_EQ(own.server->defaultSinkName(), PulseTestServer::LoopbackSink);
}

TEST(AudioHardwareAccess, SetsVolumeAndMute)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    const AudioObjectID speakers = audioDeviceForUID(PulseTestServer::SpeakersSink);
    // Volumes are fractions of full volume: 0.5 shows as 50% on the server, and 0.25 below as 25%.
    EXPECT_EQ(setAudioDeviceMasterVolume(speakers, false, 0.5f), AudioHardwareNoError);
    EXPECT_TRUE(own.server->pactl({"get-sink-volume", PulseTestServer::SpeakersSink})->contains("50%"));
    EXPECT_EQ(setAudioDeviceStereoVolume(speakers, false, 0.25f), AudioHardwareNoError);
    EXPECT_TRUE(own.server->pactl({"get-sink-volume", PulseTestServer::SpeakersSink})->contains("25%"));
    EXPECT_EQ(setAudioDeviceMute(speakers, 1, false), AudioHardwareNoError);
    EXPECT_EQ(own.server->pactl({"get-sink-mute", PulseTestServer::SpeakersSink}).value(), "Mute: yes");
    // The last argument picks the side of the device. With false the sink itself was muted above;
    // with true it is the sink's monitor, the source that recordings read from.
    EXPECT_EQ(setAudioDeviceMute(audioDeviceForUID(PulseTestServer::LoopbackSink), 1, true),
              AudioHardwareNoError);
    EXPECT_EQ(own.server->pactl({"get-source-mute", PulseTestServer::LoopbackSink + ".monitor"}).value(),
              "Mute: yes");
    EXPECT_NE(setAudioDeviceMasterVolume(0, false, 0.5f), AudioHardwareNoError);
}

TEST(AudioHardwareAccess, StereoVolumeOnAMonoDeviceWritesNothing)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    // A sink with a single channel, so a stereo volume has no second channel to go to.
    ASSERT_TRUE(
        own.server
            ->pactl({"load-module", "module-null-sink", "sink_name=mono", "channels=1", "channel_map=mono"})
            .ok());
    const AudioObjectID mono = audioDeviceForUID("mono");
    ASSERT_NE(mono, 0u);
    // The whole output is kept as text, so a change to the one existing channel would show.
    // Refusing has to happen before the first write, or the sink would be left at 10%.
    const QString before = own.server->pactl({"get-sink-volume", "mono"}).value();
    EXPECT_NE(setAudioDeviceStereoVolume(mono, false, 0.1f), AudioHardwareNoError);
    EXPECT_EQ(own.server->pactl({"get-sink-volume", "mono"}).value(), before);
}
