/*
 * Checks that an AudioPlaythrough carries sound from its input devices to one fixed output, and
 * that the routing application is recognised by name. Each play-through is made with create(),
 * which already refuses unusable devices, then started with a callback that the test waits for,
 * and stopped or left to fail. What really plays or records is read from the server by
 * devicesOfStreams, not taken from the object. The detector test calls a matching function on
 * plain lists of names and needs no stream.
 */
#include "SystemAudioTestSupport.h"
#include "recording/systemaudio/AudioPlaythrough.h"
#include "recording/systemaudio/RoutingApplicationDetector.h"

#include <gtest/gtest.h>

using qmotest::PulseTestServer;
using systemaudiotest::OwnServer;

namespace {

// The devices that the server's playback (sink-inputs) or recording (source-outputs) streams use, by name.
QStringList devicesOfStreams(const PulseTestServer& server, const QString& kind)
{
    const QString devices = kind == "sink-inputs" ? "sinks" : "sources";
    // pactl prints tab-separated lines that begin with a number. A device line has the name
    // second, while a stream line has its device's number there, so the numbers are resolved
    // through this map. With "1, speakers" among the devices, a stream line "7, 1" gives
    // "speakers".
    QMap<QString, QString> names;
    for (const QString& line :
         server.pactl({"list", "short", devices}).value().split('\n', Qt::SkipEmptyParts))
        names.insert(line.section('\t', 0, 0), line.section('\t', 1, 1));
    QStringList used;
    // Yields one entry per stream, so two streams on the same device list it twice. A device
    // number that isn't in the map gives an empty name.
    for (const QString& line : server.pactl({"list", "short", kind}).value().split('\n', Qt::SkipEmptyParts))
        used << names.value(line.section('\t', 1, 1));
    return used;
}

} // namespace

TEST(AudioPlaythrough, EachCauseIsItsOwnError)
{
    // The first input exists and the second doesn't, so one good device is not enough, and the
    // error's deviceUID has to name the one that is missing.
    const auto missingInput = AudioPlaythrough::create({PulseTestServer::LoopbackSink, "no-such-device"},
                                                       PulseTestServer::SpeakersSink);
    ASSERT_FALSE(missingInput.ok());
    EXPECT_EQ(missingInput.error().domain(), "com.tobrenix.quillmote");
    EXPECT_EQ(missingInput.error().code(), -1701);
    EXPECT_EQ(missingInput.error().localizedDescription(), "Audio playthrough could not be setup.");
    EXPECT_EQ(missingInput.error().localizedFailureReason(), "The input device could not be found.");
    EXPECT_EQ(missingInput.error().userInfo().value("deviceUID"), "no-such-device");

    // An unknown device and an input device are refused for the same reason.
    for (const QString& output : {QStringLiteral("no-such-device"), PulseTestServer::MicrophoneSource}) {
        const auto badOutput = AudioPlaythrough::create({PulseTestServer::LoopbackSink}, output);
        ASSERT_FALSE(badOutput.ok());
        EXPECT_EQ(badOutput.error().localizedFailureReason(), "The session rejected the output.");
    }
}

TEST(AudioPlaythrough, StaysOnItsDeviceWhenTheDefaultOutputChanges)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    // With the loopback device as default before the start, a stream that simply followed the
    // default would play there and not on the speakers.
    ASSERT_TRUE(own.server->pactl({"set-default-sink", PulseTestServer::LoopbackSink}));
    auto made = AudioPlaythrough::create({PulseTestServer::LoopbackSink}, PulseTestServer::SpeakersSink);
    ASSERT_TRUE(made.ok()) << made.error().localizedDescription().toStdString();
    const std::unique_ptr<AudioPlaythrough> playthrough = std::move(made).value();
    // Empty until the callback has run; after that the inner optional holds the error, if there is
    // one.
    std::optional<std::optional<platform::Error>> started;
    playthrough->startRunning([&](const std::optional<platform::Error>& error) { started = error; });
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
    EXPECT_FALSE(started->has_value()) << (*started)->localizedFailureReason().toStdString();
    EXPECT_TRUE(playthrough->isRunning());
    const QStringList speakers{PulseTestServer::SpeakersSink};
    // The lists must be equal, so there has to be exactly one playback stream and it has to be on
    // the speakers.
    ASSERT_TRUE(waitUntil([&] { return devicesOfStreams(*own.server, "sink-inputs") == speakers; }));
    // (The test microphone reads a monitor of its own as well.)
    const QString monitor = PulseTestServer::LoopbackSink + ".monitor";
    ASSERT_TRUE(waitUntil([&] { return devicesOfStreams(*own.server, "source-outputs").contains(monitor); }));

    // The server moves the streams of the old default to the new one: away from the user's device, and
    // back onto the loopback device, where the play-through would hear itself.
    for (const QString& sink : {PulseTestServer::MicrophoneFeedSink, PulseTestServer::SpeakersSink,
                                PulseTestServer::LoopbackSink, PulseTestServer::MicrophoneFeedSink}) {
        SCOPED_TRACE(sink.toStdString());
        ASSERT_TRUE(own.server->pactl({"set-default-sink", sink}));
        // Polled, because a stream can be seen on another sink for a moment after the default has
        // changed.
        EXPECT_TRUE(waitUntil([&] { return devicesOfStreams(*own.server, "sink-inputs") == speakers; }));
        EXPECT_TRUE(devicesOfStreams(*own.server, "source-outputs").contains(monitor));
    }

    playthrough->stopRunning();
    EXPECT_FALSE(playthrough->isRunning());
    // isRunning() is false at once, but the server may drop the stream a little later, so this is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return devicesOfStreams(*own.server, "sink-inputs").isEmpty(); }));
}

// A device that goes away between the play-through's making and its start: the start fails with the
// play-through's error for the end that failed, and nothing is left playing or recording.
TEST(AudioPlaythrough, AStartWithADeviceThatIsGoneIsAnError)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    const QString vanishing = QStringLiteral("qmo_test_vanishing");
    struct Case {
        const char* name;
        bool inputVanishes;
        const char* reason;
    };
    const Case cases[] = {
        {"output", false, "The session rejected the output."},
        {"input", true, "The device input could not be created."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Creates the sink that will disappear. pactl prints the index of the new module, which is
        // what unload-module takes further down.
        const auto module = own.server->pactl({"load-module", "module-null-sink", "sink_name=" + vanishing});
        ASSERT_TRUE(module);
        // Both ends still exist here, since create() would refuse a missing one. Unloading the
        // module afterwards leaves the failure for startRunning to find.
        auto made = test.inputVanishes ? AudioPlaythrough::create({vanishing}, PulseTestServer::SpeakersSink)
                                       : AudioPlaythrough::create({PulseTestServer::LoopbackSink}, vanishing);
        ASSERT_TRUE(made.ok()) << made.error().localizedFailureReason().toStdString();
        const std::unique_ptr<AudioPlaythrough> playthrough = std::move(made).value();
        ASSERT_TRUE(own.server->pactl({"unload-module", module.value().trimmed()}));

        std::optional<std::optional<platform::Error>> started;
        playthrough->startRunning([&](const std::optional<platform::Error>& error) { started = error; });
        ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
        // A failure must arrive through the callback with the inner optional filled; a callback
        // without an error would mean success.
        ASSERT_TRUE(started->has_value()) << "a play-through that cannot start reported success";
        const platform::Error& error = **started;
        EXPECT_EQ(error.domain(), "com.tobrenix.quillmote");
        EXPECT_EQ(error.code(), -1701);
        EXPECT_EQ(error.localizedDescription(), "Audio playthrough could not be setup.");
        // The reason tells the two ends apart, while domain, code and description are the same for
        // both.
        EXPECT_EQ(error.localizedFailureReason(), test.reason);
        // The cause of the failed start has to be kept inside the play-through's own error.
        EXPECT_TRUE(error.underlyingError().has_value());
        EXPECT_FALSE(playthrough->isRunning());
        // When one end fails, the other must not stay open. Recording streams are checked only for
        // the vanished sink's monitor, because the test microphone keeps a stream of its own.
        EXPECT_TRUE(waitUntil([&] {
            return devicesOfStreams(*own.server, "sink-inputs").isEmpty() &&
                   !devicesOfStreams(*own.server, "source-outputs").contains(vanishing + ".monitor");
        }));
    }
}

TEST(RoutingApplicationDetector, KnowsTheRoutingApplicationByItsClientOrProcessName)
{
    const QString identifier = "com.cycling74.Soundflowerbed";
    struct Case {
        QStringList clients;
        QStringList processes;
        QStringList expected;
    };
    // Names count only as a whole, so "Soundflowerbed Helper" and "soundflower" match nothing. A
    // match among the clients or among the processes is enough, and a match in both still gives
    // the identifier once.
    const Case cases[] = {
        {{}, {}, {}},
        {{"paplay", "pactl"}, {"bash", "sleep"}, {}},
        {{"Soundflowerbed"}, {}, {identifier}},
        {{}, {"soundflowerbed"}, {identifier}},
        {{"Soundflowerbed"}, {"soundflowerbed"}, {identifier}},
        {{"Soundflowerbed Helper"}, {"soundflower"}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(RoutingApplicationDetector::matching(test.clients, test.processes), test.expected)
            << test.clients.join(',').toStdString() << " / " << test.processes.join(',').toStdString();
    // This machine runs none of them.
    EXPECT_EQ(RoutingApplicationDetector::runningApplications(), QStringList());
}
