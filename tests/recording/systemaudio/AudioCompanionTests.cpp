// The audio companion program (audio-companion/) and a direct exit, with system audio turned on by this
// process, which stands in for the application's own work; a child process stands in for the application's
// process.
#include "SystemAudioTestSupport.h"
#include "foundation/SystemAudioOutputDeviceFile.h"
#include "platform/core/Process.h"
#include "recording/systemaudio/SystemAudio.h"

#include <gtest/gtest.h>
#include <signal.h>

using qmotest::PulseTestServer;
using systemaudiotest::OwnServer;

namespace {

// The outer optional says whether the callback has run, the inner one whether it brought an error,
// so success is a filled outer with an empty inner. A failed ASSERT here leaves only this helper,
// and the calling test goes on.
void turnSystemAudioOn()
{
    std::optional<std::optional<platform::Error>> outcome;
    SystemAudio::shared().startRecordingSystemAudio([&](const auto& error) { outcome = error; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->has_value());
}

} // namespace

TEST(AudioCompanion, PutsTheUsersDeviceBackWhenTheApplicationIsKilledWithSystemAudioOn)
{
    struct Case {
        const char* name;
        QString chosenByTheUser; // set as the default before the kill; empty: none
        QString expectedDefault;
    };
    const Case cases[] = {
        {"loopback still the default", {}, PulseTestServer::SpeakersSink},
        {"the user chose another device since", PulseTestServer::MicrophoneFeedSink,
         PulseTestServer::MicrophoneFeedSink},
    };
    // Both rows share this server, so each has to leave the speakers as the default for the next.
    OwnServer own;
    ASSERT_TRUE(own.server);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Serves only as a process id to watch. It would sleep for ten minutes, so it ends by the
        // kill and not by itself.
        platform::Process application("/bin/sleep", {"600"});
        ASSERT_TRUE(application.launch());
        platform::Process companion(QMO_AUDIO_COMPANION, {QString::number(application.processIdentifier())});
        ASSERT_TRUE(companion.launch());

        turnSystemAudioOn();
        ASSERT_EQ(own.server->defaultSinkName(), PulseTestServer::LoopbackSink);
        // In the first row the default is still the loopback device, so the companion has to bring
        // back the speakers. In the second it is a device chosen later, which the companion must
        // leave alone.
        if (!test.chosenByTheUser.isEmpty()) {
            ASSERT_TRUE(own.server->pactl({"set-default-sink", test.chosenByTheUser}));
        }
        EXPECT_TRUE(companion.isRunning()); // it waits for the application

        ::kill(application.processIdentifier(), SIGKILL);
        // A process ended by a signal reports 128 plus the signal's number, here 128 + 9 = 137.
        EXPECT_EQ(application.waitUntilExit(), 128 + SIGKILL);
        EXPECT_TRUE(waitUntil([&] { return !companion.isRunning(); }));
        EXPECT_EQ(companion.terminationStatus(), 0);
        EXPECT_EQ(own.server->defaultSinkName(), test.expectedDefault);

        SystemAudio::shared().stopRecordingSystemAudio();
        ASSERT_TRUE(
            waitUntil([&] { return own.server->defaultSinkName() == PulseTestServer::SpeakersSink; }));
    }
}

TEST(AudioCompanion, AnApplicationAlreadyGoneIsRestoredAtOnceAndBadArgumentsAreRefused)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    // Makes the loopback device the default, so the companion finds something to put back.
    turnSystemAudioOn();
    platform::Process gone("/bin/true", {});
    ASSERT_TRUE(gone.launch());
    // The process has to be over before the companion starts, since this test is about an id whose
    // process has already ended.
    gone.waitUntilExit();
    platform::Process companion(QMO_AUDIO_COMPANION, {QString::number(gone.processIdentifier())});
    ASSERT_TRUE(companion.launch());
    EXPECT_EQ(companion.waitUntilExit(), 0);
    EXPECT_EQ(own.server->defaultSinkName(), PulseTestServer::SpeakersSink);
    SystemAudio::shared().stopRecordingSystemAudio();

    // No argument, no number, zero and one argument too many. Exit status 64 is the conventional
    // code for wrong usage, EX_USAGE.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"abc"}, QStringList{"0"}, QStringList{"1", "2"}}) {
        platform::Process refused(QMO_AUDIO_COMPANION, arguments);
        ASSERT_TRUE(refused.launch());
        EXPECT_EQ(refused.waitUntilExit(), 64) << arguments.join(' ').toStdString();
    }
}

TEST(SystemAudioSetup, AnExitCallPutsTheUsersDeviceBack)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    platform::Process probe(QMO_EXIT_PROBE, {});
    ASSERT_TRUE(probe.launch());
    EXPECT_EQ(probe.waitUntilExit(), 0);
    // It had switched: the record of the devices is there.
    const auto recorded = SystemAudioOutputDeviceFile::read();
    ASSERT_TRUE(recorded.ok());
    // The record names the loopback device while the server's default is the speakers. Together
    // they show that the probe did switch and that its exit undid the switch, where the default
    // alone would also fit a probe that did nothing.
    EXPECT_EQ(recorded->newDefaultOutputDeviceUID, PulseTestServer::LoopbackSink);
    EXPECT_EQ(own.server->defaultSinkName(), PulseTestServer::SpeakersSink);
}
