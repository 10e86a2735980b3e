/*
 * Turns system audio on and off and checks which sink is the default at each point. Turning on
 * writes the loopback device as the default, waits for a changer to see it, then starts a
 * playthrough to the user's device; turning off writes the old default back. If the loopback is
 * already the default, a panel asks for the playthrough device first. Writes go through the shared
 * DefaultOutputWriter, so tests call waitForPendingWrites() before they read a default that should
 * be settled. Most setups come from SystemAudio::shared(), which holds the current one until it
 * stops or fails.
 */
#include "SystemAudioTestSupport.h"
#include "foundation/SystemAudioOutputDeviceFile.h"
#include "recording/systemaudio/AudioPlaythrough.h"
#include "recording/systemaudio/DefaultOutputWriter.h"
#include "recording/systemaudio/PlaythroughDeviceSelectionPanel.h"
#include "recording/systemaudio/SystemAudio.h"
#include "recording/systemaudio/SystemAudioDeviceChanger.h"
#include "recording/systemaudio/SystemAudioRecordingSetup.h"
#include "tests/support/ManualHostClock.h"

#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using qmotest::PulseTestServer;
using systemaudiotest::OwnServer;
using systemaudiotest::SinkListener;

namespace {

using Outcome = std::optional<std::optional<platform::Error>>;

// The outer optional tells whether the completion was called, the inner one whether it brought an
// error. The Outcome is held by reference and must outlive the call.
SystemAudioRecordingSetup::Completion recordInto(Outcome& outcome)
{
    // Assigning an empty error still fills the outer optional, so success reads as "called,
    // without error" and not as "not called".
    return [&outcome](const std::optional<platform::Error>& error) { outcome = error; };
}

// Both levels are checked before they are dereferenced: a completion that was never called and one
// that reported success each fail here. A fatal failure leaves this helper only.
void expectSetupError(const Outcome& outcome, SystemAudioRecordingSetup::Error code)
{
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->domain(), "Quillmote_Orvanta.SystemAudioRecordingSetup.Error");
    EXPECT_EQ((*outcome)->code(), qint64(code));
}

bool isDefault(const OwnServer& own, const QString& sink)
{
    return own.server->defaultSinkName() == sink;
}

} // namespace

TEST(SystemAudioSetup, TurningOnPlaysTheSystemThroughTheUsersDeviceAndOffPutsItBack)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    Outcome outcome;
    // The setup is kept here so that it can still be asked about its playthrough after SystemAudio
    // has let go of it.
    const auto setup = SystemAudio::shared().startRecordingSystemAudio(recordInto(outcome));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->has_value()) << (*outcome)->localizedDescription().toStdString();
    EXPECT_EQ(SystemAudio::shared().recordingSetup(), setup);
    EXPECT_TRUE(isDefault(own, PulseTestServer::LoopbackSink));
    ASSERT_NE(setup->playthrough(), nullptr);
    EXPECT_EQ(setup->playthrough()->outputDeviceUID(), PulseTestServer::SpeakersSink);

    // The record of the devices: private, whole, read back by a second reader.
    const QString path = SystemAudioOutputDeviceFile::path().value();
    EXPECT_TRUE(path.startsWith(own.runtime.path() + "/"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: owner only, for the file and
    // then for its folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Python's plistlib reads the file independently of the application's own code. It prints the
    // old device before the new one, so swapped keys would fail the comparison too.
    QProcess python;
    python.start("python3", {"-c",
                             "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb'));"
                             "print(d['oldDefaultOutputDeviceUID'], d['newDefaultOutputDeviceUID'])",
                             path});
    ASSERT_TRUE(python.waitForFinished());
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              (PulseTestServer::SpeakersSink + " " + PulseTestServer::LoopbackSink).toUtf8());

    // What the computer plays goes to the loopback device and is heard on the user's device.
    QTemporaryDir sounds;
    const QString tone = sounds.filePath("tone.wav");
    ASSERT_TRUE(PulseTestServer::writeToneWav(tone, 440, 30));
    // The tone is played into the loopback sink but listened for on the speakers, so hearing it
    // proves that the playthrough carries the sound across.
    SinkListener speakers(*own.server, PulseTestServer::SpeakersSink);
    const auto player = own.server->startPlaying(tone, PulseTestServer::LoopbackSink);
    ASSERT_TRUE(player);
    EXPECT_TRUE(waitUntil([&] { return speakers.heardTone(); }));

    SystemAudio::shared().stopRecordingSystemAudio();
    EXPECT_EQ(SystemAudio::shared().recordingSetup(), nullptr);
    EXPECT_EQ(setup->playthrough(), nullptr);
    // Turning off does not promise that the write is done when it returns, so the default is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return isDefault(own, PulseTestServer::SpeakersSink); }));
}

TEST(SystemAudioSetup, AStopWhileTheSwitchIsPendingLeavesTheUsersDeviceAndStartsNothing)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    ManualHostClock clock;
    // Made directly and not through SystemAudio, so that it takes the manual clock. With the clock
    // standing still no poll runs, which holds the setup between the write and its confirmation.
    const auto setup = std::make_shared<SystemAudioRecordingSetup>(clock);
    Outcome outcome;
    setup->start(recordInto(outcome));
    // Kept because the changer is questioned again after the stop, when its cancelled poll comes
    // due.
    const auto changer = setup->changerToRecord();
    ASSERT_TRUE(changer);
    // The switch has been written but no poll has seen it yet.
    DefaultOutputWriter::shared().waitForPendingWrites();
    ASSERT_TRUE(isDefault(own, PulseTestServer::LoopbackSink));
    EXPECT_FALSE(changer->didChange());

    setup->stop(SystemAudioRecordingSetup::StopMode::Restore);
    EXPECT_TRUE(setup->hasEnded());
    DefaultOutputWriter::shared().waitForPendingWrites();
    EXPECT_TRUE(isDefault(own, PulseTestServer::SpeakersSink));

    // The cancelled changer's poll, and whatever it would have started, comes and goes.
    for (int second = 0; second < 3; ++second) {
        clock.advance(1s);
        (void)changer->didChange(); // served after the poll
        drainMainQueue();
    }
    // A stop is not reported as an outcome: the completion stays uncalled, even once the cancelled
    // poll has gone by.
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(setup->playthrough(), nullptr);
    DefaultOutputWriter::shared().waitForPendingWrites();
    EXPECT_TRUE(isDefault(own, PulseTestServer::SpeakersSink));

    // A stopped setup is inert.
    setup->reassertRecordingDevice();
    DefaultOutputWriter::shared().waitForPendingWrites();
    EXPECT_TRUE(isDefault(own, PulseTestServer::SpeakersSink));
}

TEST(SystemAudioSetup, TheRestoreIsTheLastWriteAndALateReassertIsDropped)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    const AudioObjectID loopback = audioDeviceForUID(PulseTestServer::LoopbackSink);
    DefaultOutputWriter& writer = DefaultOutputWriter::shared();

    // A write asked for under a generation that has ended never lands.
    const quint64 old = writer.currentGeneration();
    const quint64 current = writer.beginGeneration();
    EXPECT_GT(current, old);
    std::optional<DefaultOutputWriter::Outcome> dropped;
    // The write carries the ended generation, so it is dropped, but its callback still runs and
    // says so. The wait makes sure of that before the result is read.
    writer.write(loopback, old, [&](const DefaultOutputWriter::Result& result) { dropped = result.outcome; });
    writer.waitForPendingWrites();
    EXPECT_EQ(dropped, DefaultOutputWriter::Outcome::Dropped);
    EXPECT_TRUE(isDefault(own, PulseTestServer::SpeakersSink));

    // The engine re-asserts the loopback device while system audio is on; off comes right after.
    Outcome outcome;
    const auto setup = SystemAudio::shared().startRecordingSystemAudio(recordInto(outcome));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->has_value());
    // Several writes of the loopback device may still be pending when the stop follows. The
    // restore has to land after them, and the reassert made after the stop must add nothing behind
    // it.
    for (int i = 0; i < 5; ++i)
        setup->reassertRecordingDevice();
    SystemAudio::shared().stopRecordingSystemAudio();
    setup->reassertRecordingDevice();
    writer.waitForPendingWrites();
    EXPECT_TRUE(isDefault(own, PulseTestServer::SpeakersSink));
}

TEST(SystemAudioSetup, TerminationPutsTheUsersDeviceBackBeforeReturning)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    Outcome outcome;
    SystemAudio::shared().startRecordingSystemAudio(recordInto(outcome));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->has_value());
    ASSERT_TRUE(isDefault(own, PulseTestServer::LoopbackSink));

    SystemAudio::shared().stopRecordingSystemAudioAtTermination();
    // Read at once, without waiting for pending writes, since a process that is ending may have no
    // later moment in which the restore could land.
    EXPECT_TRUE(isDefault(own, PulseTestServer::SpeakersSink));
    EXPECT_EQ(SystemAudio::shared().recordingSetup(), nullptr);
}

TEST(SystemAudioSetup, WithTheLoopbackAlreadyTheDefaultTheUserPicksTheDevice)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    ASSERT_TRUE(own.server->pactl({"set-default-sink", PulseTestServer::LoopbackSink}));

    struct Case {
        const char* name;
        // Null and empty differ here: a null string makes the runner cancel, while an empty one
        // chooses "Off" and still answers OK.
        QString choice; // nothing: cancel
        std::optional<SystemAudioRecordingSetup::Error> error;
    };
    const Case cases[] = {
        {"cancel", {}, SystemAudioRecordingSetup::Error::cancelled},
        {"Off", QString(""), SystemAudioRecordingSetup::Error::couldNotGetDeviceWithUID},
        {"another device", PulseTestServer::MicrophoneFeedSink, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QString message;
        // Starts at 0 while -1 is expected, so the check below also shows that the runner was
        // called.
        int selectedIndex = 0;
        Outcome outcome;
        const auto setup = SystemAudio::shared().startRecordingSystemAudio(recordInto(outcome));
        // The runner can be set after the start because the panel is not run before the start call
        // returns; it comes up while waitUntil() serves the main queue.
        setup->setPanelRunner([&](PlaythroughDeviceSelectionPanel& panel) {
            message = panel.message();
            selectedIndex = panel.audioDevicesPopup()->currentIndex();
            // 0 is an answer other than OKResponse and counts as a cancel.
            if (test.choice.isNull())
                return 0;
            panel.selectDevice(test.choice);
            if (test.choice.isEmpty())
                panel.audioDevicesPopup()->setCurrentIndex(0); // "Off"
            return PlaythroughDeviceSelectionPanel::OKResponse;
        });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(message,
                  "Your currently selected system audio device output is set to Test Loopback. To be able "
                  "to hear the system audio during the recording and avoid a feedback loop, you must select "
                  "a different device.");
        EXPECT_EQ(selectedIndex, -1); // no device of this server is built in
        if (test.error) {
            expectSetupError(outcome, *test.error);
            EXPECT_EQ(SystemAudio::shared().recordingSetup(), nullptr);
            // "Off" passes the panel but names no device, so the lookup fails and the error
            // carries the empty UID that was asked for.
            if (*test.error == SystemAudioRecordingSetup::Error::couldNotGetDeviceWithUID) {
                EXPECT_EQ((*outcome)->userInfo().value(SystemAudioRecordingSetup::DeviceUIDKey), QString(""));
            }
        } else {
            ASSERT_FALSE(outcome->has_value());
            ASSERT_NE(setup->playthrough(), nullptr);
            EXPECT_EQ(setup->playthrough()->outputDeviceUID(), PulseTestServer::MicrophoneFeedSink);
            SystemAudio::shared().stopRecordingSystemAudio();
        }
        // The loopback was the default before the start, so it is also what a stop puts back. Each
        // case therefore leaves the state the next one begins with.
        DefaultOutputWriter::shared().waitForPendingWrites();
        EXPECT_TRUE(isDefault(own, PulseTestServer::LoopbackSink));
    }
}

TEST(SystemAudioSetup, ALateAnswerOfAnOldSetupNeverClearsTheNewerOne)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    ASSERT_TRUE(own.server->pactl({"set-default-sink", PulseTestServer::LoopbackSink}));
    Outcome first;
    Outcome second;
    // Both setups are started before either panel runs, so the older one gives its answer when
    // SystemAudio already holds the newer one.
    const auto older = SystemAudio::shared().startRecordingSystemAudio(recordInto(first));
    older->setPanelRunner([](PlaythroughDeviceSelectionPanel&) { return 0; });
    const auto newer = SystemAudio::shared().startRecordingSystemAudio(recordInto(second));
    newer->setPanelRunner([](PlaythroughDeviceSelectionPanel& panel) {
        panel.selectDevice(PulseTestServer::SpeakersSink);
        return PlaythroughDeviceSelectionPanel::OKResponse;
    });
    // Waits for both answers, so the check of the current setup holds whichever comes first. The
    // older one's cancel may clear the current setup only if that is still itself.
    ASSERT_TRUE(waitUntil([&] { return first.has_value() && second.has_value(); }));
    expectSetupError(first, SystemAudioRecordingSetup::Error::cancelled);
    EXPECT_FALSE(second->has_value());
    EXPECT_EQ(SystemAudio::shared().recordingSetup(), newer);
    SystemAudio::shared().stopRecordingSystemAudio();
}

TEST(SystemAudioSetup, WithoutTheLoopbackDeviceTheSetupFails)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    const QString modules = own.server->pactl({"list", "short", "modules"}).value();
    // The short list has one module per line with tabs between the fields, the index first: a line
    // starting with "7", a tab and "module-null-sink" gives "7" to unload.
    for (const QString& line : modules.split('\n'))
        if (line.contains(PulseTestServer::LoopbackSink)) {
            ASSERT_TRUE(own.server->pactl({"unload-module", line.section('\t', 0, 0)}));
        }
    Outcome outcome;
    SystemAudio::shared().startRecordingSystemAudio(recordInto(outcome));
    // No wait is needed: without a loopback device the setup fails inside the start call, before
    // any panel or write.
    expectSetupError(outcome, SystemAudioRecordingSetup::Error::recordingDeviceNotAvailable);
    EXPECT_EQ(SystemAudio::shared().recordingSetup(), nullptr);
}

TEST(SystemAudioSetup, AStopWhileThePanelIsUpClosesItAndItsAnswerCountsForNothing)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    ASSERT_TRUE(own.server->pactl({"set-default-sink", PulseTestServer::LoopbackSink}));
    Outcome outcome;
    bool panelClosedByStop = false;
    const auto setup = SystemAudio::shared().startRecordingSystemAudio(recordInto(outcome));
    // The stop comes from inside the runner, so the panel has to be closed while its run is still
    // in progress and yet stay alive until the runner returns. The OK given afterwards must not
    // start a changer or a playthrough.
    setup->setPanelRunner([&](PlaythroughDeviceSelectionPanel& panel) {
        panel.show();
        SystemAudio::shared().stopRecordingSystemAudio(); // system audio turned off meanwhile
        panelClosedByStop = !panel.isVisible();
        panel.selectDevice(PulseTestServer::SpeakersSink);
        return PlaythroughDeviceSelectionPanel::OKResponse;
    });
    // The setup ends during the run but releases the panel after it, so both are waited for before
    // the results are read.
    ASSERT_TRUE(waitUntil([&] { return setup->hasEnded() && setup->panel() == nullptr; }));
    drainMainQueue();
    EXPECT_TRUE(panelClosedByStop);
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(setup->changerToRecord(), nullptr);
    EXPECT_EQ(setup->playthrough(), nullptr);
    DefaultOutputWriter::shared().waitForPendingWrites();
    // The speakers were selected in the panel, but only as the playthrough device; the default
    // stays what it was before the start.
    EXPECT_TRUE(isDefault(own, PulseTestServer::LoopbackSink));
}
