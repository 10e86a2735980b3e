/*
 * Plays generated tones through a capture session into AudioPreviewOutput and measures what
 * arrives at the sinks of a private PulseAudio server. Each test builds a MonitoringRig, which
 * starts the server, points the process at it and only then creates the session; the test then
 * connects tone microphones and runs the session. Results are judged by the RMS level on a sink's
 * monitor, so volume, device choice, mixing and error handling are checked by the sound itself and
 * not only by the output's properties.
 */
#include "MediaTestSupport.h"
#include "platform/media/AudioPreviewOutput.h"
#include "platform/media/MediaErrors.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;
using namespace mediatest;
using qmotest::PulseTestServer;

namespace {

// Peak of the tone relative to full scale.
constexpr double ToneAmplitude = 0.5;

// The sound a null sink plays: its monitor's RMS relative to full scale (1.0).
double playedLevel(const QString& sink)
{
    return soundLevel(sink + QStringLiteral(".monitor"));
}

// A sine's RMS is its peak divided by the square root of 2: gain 1 gives 0.5 / 1.414 = 0.354, and
// gain 0.5 gives 0.177.
double expectedLevel(double gain)
{
    return ToneAmplitude * gain / std::sqrt(2.0);
}

// Members are destroyed in reverse order, so the server outlives the session and the output that
// use it. If the server does not start, session stays null, which is why each test asserts
// rig.server before anything else.
struct MonitoringRig {
    std::unique_ptr<PulseTestServer> server;
    std::unique_ptr<CaptureSession> session;
    std::shared_ptr<AudioPreviewOutput> output = AudioPreviewOutput::create();

    explicit MonitoringRig(const char* folder)
        : server(PulseTestServer::startPrivate(QStringLiteral(QMO_BUILD_DIR "/") + QLatin1String(folder)))
    {
        if (!server)
            return;
        server->useForThisProcess();
        session = std::make_unique<CaptureSession>();
        EXPECT_TRUE(session->addOutput(output));
    }

    // The input is added without automatic connections, so that the one made here is the only one
    // and the caller gets hold of it to change its channels or disable it.
    std::shared_ptr<CaptureConnection> connect(const std::shared_ptr<CaptureDeviceInput>& input)
    {
        EXPECT_TRUE(session->addInputWithNoConnections(input));
        auto connection = std::make_shared<CaptureConnection>(input->ports(), output);
        EXPECT_TRUE(session->addConnection(connection));
        return connection;
    }
};

} // namespace

TEST(AudioPreviewOutput, PlaysToTheChosenDeviceAtItsVolume)
{
    MonitoringRig rig("pa-preview-a");
    ASSERT_TRUE(rig.server);
    EXPECT_EQ(rig.output->volume(), 0.0f);
    EXPECT_TRUE(rig.output->outputDeviceUniqueID().isEmpty());
    const auto connection = rig.connect(toneMicrophone(QStringLiteral("tone"), ToneAmplitude));
    rig.session->startRunning();

    // Silent at first; no device means the default output, the speakers.
    EXPECT_LT(playedLevel(PulseTestServer::SpeakersSink), 0.001);
    rig.output->setVolume(1.0f);
    EXPECT_NEAR(playedLevel(PulseTestServer::SpeakersSink), expectedLevel(1.0), 0.02);

    // Both the device and the volume change while the session runs; the sound has to leave the
    // speakers, not play on both sinks.
    rig.output->setOutputDeviceUniqueID(PulseTestServer::LoopbackSink);
    rig.output->setVolume(0.5f);
    EXPECT_NEAR(playedLevel(PulseTestServer::LoopbackSink), expectedLevel(0.5), 0.02);
    EXPECT_LT(playedLevel(PulseTestServer::SpeakersSink), 0.001);

    // The connection's channel volume applies before the output's.
    for (const auto& channel : connection->audioChannels())
        channel->setVolume(0.5f);
    // The two volumes multiply: 0.5 * 0.5 = 0.25, a level of about 0.088.
    EXPECT_NEAR(playedLevel(PulseTestServer::LoopbackSink), expectedLevel(0.25), 0.02);

    connection->setEnabled(false);
    EXPECT_LT(playedLevel(PulseTestServer::LoopbackSink), 0.001);
}

TEST(AudioPreviewOutput, MixesEveryConnectedInputAndLetsOneGo)
{
    MonitoringRig rig("pa-preview-b");
    ASSERT_TRUE(rig.server);
    rig.output->setOutputDeviceUniqueID(PulseTestServer::SpeakersSink);
    rig.output->setVolume(1.0f);
    // Each tone has half the usual amplitude, 0.25, so the peaks of the two together stay at or
    // below 0.5.
    const auto first = toneMicrophone(QStringLiteral("first"), ToneAmplitude / 2, 440);
    const auto second = toneMicrophone(QStringLiteral("second"), ToneAmplitude / 2, 660);
    rig.connect(first);
    rig.connect(second);
    EXPECT_EQ(rig.output->connections().size(), 2);
    rig.session->startRunning();
    // Two tones of different pitch add up in power.
    EXPECT_NEAR(playedLevel(PulseTestServer::SpeakersSink), expectedLevel(0.5) * std::sqrt(2.0), 0.02);

    // Removing an input also takes its connection off the output, and the other tone plays on at
    // its own level.
    rig.session->removeInput(second);
    EXPECT_EQ(rig.output->connections().size(), 1);
    EXPECT_NEAR(playedLevel(PulseTestServer::SpeakersSink), expectedLevel(0.5), 0.02);
}

TEST(AudioPreviewOutput, AnUnknownDeviceAtTheStartIsARuntimeError)
{
    MonitoringRig rig("pa-preview-c");
    ASSERT_TRUE(rig.server);
    // The spy exists before the start so that it records errors from the first moment on.
    QSignalSpy runtimeErrors(rig.session.get(), &CaptureSession::runtimeError);
    rig.output->setOutputDeviceUniqueID(QStringLiteral("no_such_sink"));
    rig.output->setVolume(1.0f);
    rig.connect(toneMicrophone(QStringLiteral("tone"), ToneAmplitude));
    rig.session->startRunning();
    // wait counts only signals that arrive while it runs the event loop, so the error has to come
    // after startRunning has returned.
    ASSERT_TRUE(runtimeErrors.wait(5000));
    // The signal's first argument is a map that holds the Error under CaptureSessionErrorKey.
    const auto error = runtimeErrors.first().first().toMap().value(CaptureSessionErrorKey).value<Error>();
    EXPECT_EQ(error.domain(), CaptureErrorDomain);
    EXPECT_LT(playedLevel(PulseTestServer::SpeakersSink), 0.001) << "nothing falls back to the default";
}

TEST(AudioPreviewOutput, AnUnknownDeviceChosenWhilePlayingLeavesTheSoundWhereItIs)
{
    MonitoringRig rig("pa-preview-d");
    ASSERT_TRUE(rig.server);
    QSignalSpy runtimeErrors(rig.session.get(), &CaptureSession::runtimeError);
    rig.output->setOutputDeviceUniqueID(PulseTestServer::LoopbackSink);
    rig.output->setVolume(1.0f);
    rig.connect(toneMicrophone(QStringLiteral("tone"), ToneAmplitude));
    rig.session->startRunning();
    EXPECT_NEAR(playedLevel(PulseTestServer::LoopbackSink), expectedLevel(1.0), 0.02);
    // Unlike at the start, a device that cannot be found is not an error here: the level on the
    // loopback stays at 0.354 and no runtimeError is emitted.
    rig.output->setOutputDeviceUniqueID(QStringLiteral("no_such_sink"));
    EXPECT_NEAR(playedLevel(PulseTestServer::LoopbackSink), expectedLevel(1.0), 0.02);
    // The failed choice must not block a later valid one.
    rig.output->setOutputDeviceUniqueID(PulseTestServer::SpeakersSink);
    EXPECT_NEAR(playedLevel(PulseTestServer::SpeakersSink), expectedLevel(1.0), 0.02);
    EXPECT_EQ(runtimeErrors.count(), 0);
}

// The server moves the streams of a device that goes away to the default output: they are silent there
// until the device is back, and then play on it again.
TEST(AudioPreviewOutput, IsSilentWhileItsDeviceIsGoneAndPlaysOnItWhenItIsBack)
{
    MonitoringRig rig("pa-preview-e");
    ASSERT_TRUE(rig.server);
    const QString headphones = QStringLiteral("qmo_test_headphones");
    const QStringList loadHeadphones{QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                     QStringLiteral("sink_name=") + headphones};
    // pactl prints the index of the loaded module, which is needed to unload it below.
    auto module = rig.server->pactl(loadHeadphones);
    ASSERT_TRUE(module);
    rig.output->setOutputDeviceUniqueID(headphones);
    rig.output->setVolume(1.0f);
    rig.connect(toneMicrophone(QStringLiteral("tone"), ToneAmplitude));
    rig.session->startRunning();
    EXPECT_NEAR(playedLevel(headphones), expectedLevel(1.0), 0.02);

    ASSERT_TRUE(rig.server->pactl({QStringLiteral("unload-module"), module.value().trimmed()}));
    // Polled, because the move to the default output and the silencing that answers it take a
    // moment.
    EXPECT_TRUE(waitUntil([] { return playedLevel(PulseTestServer::SpeakersSink) < 0.001; }))
        << "the stream plays on the default output";

    // The new module has another index but the same sink name, and the output finds its device
    // again by that name.
    module = rig.server->pactl(loadHeadphones);
    ASSERT_TRUE(module);
    EXPECT_TRUE(waitUntil([&] { return std::abs(playedLevel(headphones) - expectedLevel(1.0)) < 0.02; }));
    EXPECT_LT(playedLevel(PulseTestServer::SpeakersSink), 0.001);
    // The silence in between must not show in the volume property, which keeps the value that was
    // set.
    EXPECT_EQ(rig.output->volume(), 1.0f);
}
