#include "foundation/QuillmoteIdentifiers.h"
#include "platform/audio/PulseConnection.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "recording/AudioMonitor.h"
#include "recording/systemaudio/SystemAudio.h"
#include "recording/systemaudio/SystemAudioRecordingSetup.h"
#include "tests/support/MainQueue.h"
#include "tests/support/SinkListener.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using qmotest::PulseTestServer;
using qmotest::SinkListener;

namespace {

QStringList streamsOn(const PulseTestServer& server, const QString& sink)
{
    QString index;
    for (const QString& line :
         server.pactl({"list", "short", "sinks"}).value().split('\n', Qt::SkipEmptyParts))
        if (line.section('\t', 1, 1) == sink)
            index = line.section('\t', 0, 0);
    QStringList streams;
    for (const QString& line :
         server.pactl({"list", "short", "sink-inputs"}).value().split('\n', Qt::SkipEmptyParts))
        if (line.section('\t', 1, 1) == index)
            streams << line.section('\t', 0, 0);
    return streams;
}

// Listens to both devices until the user's device has carried the microphone's tone for a while, and
// gives the loudest sample the loopback device carried meanwhile.
double loopbackPeakWhileTheUserHearsTheTone(SinkListener& loopback, SinkListener& speakers)
{
    double loopbackPeak = loopback.peakSinceLastCall();
    int tonesHeard = 0;
    const double start = loopback.secondsRead();
    EXPECT_TRUE(waitUntil([&] {
        loopbackPeak = std::max(loopbackPeak, loopback.peakSinceLastCall());
        tonesHeard += speakers.heardTone();
        return tonesHeard >= 5 && loopback.secondsRead() - start >= 1.0;
    }));
    return loopbackPeak;
}

} // namespace

// Monitoring plays to the user's device, the default output when it starts. System audio then makes
// the loopback device the default output, and the sound server moves the streams of the old default
// there: the monitoring stream is put back, and the system-audio recording never carries the microphone,
// whatever the default output does afterwards.
TEST(AudioMonitor, NeverPlaysIntoTheRecordedLoopbackDevice)
{
    qmotest::PrivatePulseServer own;
    ASSERT_TRUE(own.server);
    own.server->useForThisProcess();
    // The setup keeps its record of the output devices in the runtime folder.
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const PulseTestServer& server = *own.server;
    ASSERT_TRUE(waitUntil([] { return PulseConnection::shared()->isConnected(); }));
    ASSERT_TRUE(waitUntil(
        [] { return CaptureDeviceRegistry::shared().device(PulseTestServer::MicrophoneSource) != nullptr; }));
    QTemporaryDir folder;
    const QString tone = folder.filePath("tone.wav");
    ASSERT_TRUE(PulseTestServer::writeToneWav(tone, 440, 120, 0.5));
    const auto feed = server.startPlaying(tone);
    ASSERT_TRUE(feed);

    const auto defaults = std::make_shared<UserDefaults>(folder.filePath("defaults.conf"));
    defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioKey, true);
    defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioDeviceUIDKey,
                       PulseTestServer::SpeakersSink);
    defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioVolumeKey, 1.0);
    AudioMonitor monitor(CaptureDeviceSetup::Devices::system(), defaults);
    monitor.update({PulseTestServer::MicrophoneSource}, {1.0f});
    ASSERT_EQ(server.defaultSinkName(), PulseTestServer::SpeakersSink);
    SinkListener speakers(server, PulseTestServer::SpeakersSink);
    ASSERT_TRUE(waitUntil([&] { return speakers.heardTone(); }));

    std::optional<std::optional<Error>> outcome;
    const auto setup = SystemAudio::shared().startRecordingSystemAudio(
        [&](const std::optional<Error>& error) { outcome = error; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->has_value()) << (*outcome)->localizedDescription().toStdString();
    ASSERT_EQ(server.defaultSinkName(), PulseTestServer::LoopbackSink);
    ASSERT_TRUE(waitUntil([&] { return streamsOn(server, PulseTestServer::LoopbackSink).isEmpty(); }))
        << "the monitoring stream stayed on the loopback device";

    SinkListener loopback(server, PulseTestServer::LoopbackSink);
    EXPECT_LT(loopbackPeakWhileTheUserHearsTheTone(loopback, speakers), 0.01);

    // The user picks another default output, and the recording engine makes the loopback device the
    // default again.
    for (const QString& sink : {PulseTestServer::SpeakersSink, PulseTestServer::LoopbackSink,
                                PulseTestServer::SpeakersSink, PulseTestServer::LoopbackSink}) {
        SCOPED_TRACE(sink.toStdString());
        ASSERT_TRUE(server.pactl({"set-default-sink", sink}));
        ASSERT_TRUE(waitUntil([&] { return server.defaultSinkName() == sink; }));
        EXPECT_LT(loopbackPeakWhileTheUserHearsTheTone(loopback, speakers), 0.01);
        EXPECT_TRUE(streamsOn(server, PulseTestServer::LoopbackSink).isEmpty());
    }
    SystemAudio::shared().stopRecordingSystemAudio();
}
