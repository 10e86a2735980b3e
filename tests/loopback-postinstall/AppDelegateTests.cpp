/*
 * Plays the post-install program from launch to exit: it runs the commands that restart the sound
 * server, looks for the loopback device once a second, and either ends quietly or shows an alert
 * first. ProgramRun hands the delegate callbacks for the device, the alert and the exit, and a
 * clock that moves only when the test moves it, so eleven seconds pass at once. The commands are
 * real processes, harmless ones such as /bin/true, or touch to leave a marker file. The last test
 * uses a private PulseAudio server, and two others check the configuration lookup and the command
 * runner directly.
 */
#include "loopback-postinstall/AppDelegate.h"
#include "platform/audio/AudioHardware.h"
#include "tests/support/MainQueue.h"
#include "tests/support/ManualHostClock.h"
#include "tests/support/PulseTestServer.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qmotest::PulseTestServer;

namespace {

const QString LoopbackUID = PulseTestServer::LoopbackSink;
const AppDelegate::Command Succeeds = {QStringLiteral("/bin/true")};
const AppDelegate::Command Fails = {QStringLiteral("/bin/false")};
// Answers count up from 1000 in the order of the alert's buttons: Restart Later is the first,
// Restart Now the second.
constexpr int RestartLater = 1000;
constexpr int RestartNow = 1001;

// One run of the program on a clock of the test's own, with what it asked and when it ended.
struct ProgramRun {
    // The restart command fails by default, so a run can't restart the machine by accident. The
    // callbacks hold this object's address, so a ProgramRun must stay where it was built.
    explicit ProgramRun(QList<AppDelegate::Command> serviceCommands, std::function<bool()> deviceExists,
                        int answer = RestartLater, AppDelegate::Command restartCommand = Fails,
                        std::optional<PulseUserConfiguration::MissingInclude> missing = std::nullopt)
        : delegate({std::move(serviceCommands), std::move(restartCommand), std::move(deviceExists),
                    [missing] { return missing; },
                    [this, answer](const platform::Alert& alert) {
                        // Every alert is recorded and then answered at once with the same prepared
                        // value.
                        alerts.append(alert);
                        alertTimes.append(clock.now());
                        return answer;
                    },
                    [this](int status) {
                        // Statuses are collected in a list, so a second exit would show when the
                        // list is compared with a single 0.
                        exitStatuses.append(status);
                        exitTime = clock.now();
                    },
                    &clock})
    {}

    // Starts the program and moves the clock on a second at a time until it exits.
    void runToExit(const std::function<void()>& betweenSeconds = {})
    {
        start = clock.now();
        delegate.applicationDidFinishLaunching();
        // A program that exits during launch skips the loop and has run for no time. The limit of
        // 30 seconds turns one that never exits into a failed check instead of a hang.
        for (int second = 0; exitStatuses.isEmpty() && second < 30; ++second) {
            // Runs before the clock moves, so what it brings about is in place for the look in
            // that second.
            if (betweenSeconds)
                betweenSeconds();
            clock.advance(1s);
        }
    }
    std::chrono::nanoseconds ranFor() const
    {
        // Has a meaning only after the exit callback has set exitTime.
        return std::chrono::nanoseconds(exitTime.nanoseconds() - start.nanoseconds());
    }

    // The clock and the records stand before the delegate because its callbacks use them: members
    // are built in this order and destroyed in reverse.
    ManualHostClock clock;
    QList<platform::Alert> alerts;
    QList<platform::HostTime> alertTimes;
    QList<int> exitStatuses;
    platform::HostTime start, exitTime;
    AppDelegate delegate;
};

QString touchCommandPath()
{
    // Looked up in PATH, since the folder of touch differs between systems.
    return QStandardPaths::findExecutable(QStringLiteral("touch"));
}

} // namespace

TEST(AppDelegate, LooksOnceASecondAndAsksForARestartAfterTheEleventhMiss)
{
    struct Case {
        const char* name;
        int foundAtLook; // 0: never
        std::chrono::seconds expectedRun;
        bool prompts;
    };
    for (const Case& c :
         {Case{"present after the restart", 1, 1s, false}, Case{"appears late", 5, 5s, false},
          Case{"present only at the last look", 11, 11s, false}, Case{"never", 0, 11s, true}}) {
        SCOPED_TRACE(c.name);
        int looks = 0;
        // True at exactly one look. With 5 the device is found at the fifth second and the run
        // takes 5 s; with 0 the count never matches, so eleven looks pass and the prompt follows.
        ProgramRun run({Succeeds}, [&] { return ++looks == c.foundAtLook; });
        run.runToExit();
        EXPECT_EQ(run.exitStatuses, QList<int>{0});
        EXPECT_EQ(run.ranFor(), c.expectedRun);
        // Looking has to stop at the first hit, and the first look comes one second after the
        // server's restart, not at once.
        EXPECT_EQ(looks, c.foundAtLook ? c.foundAtLook : 11);
        ASSERT_EQ(run.alerts.size(), c.prompts ? 1 : 0);
        if (c.prompts) {
            EXPECT_EQ(run.alerts[0].messageText(),
                      QStringLiteral("Restart your computer to finish installing Quillmote Loopback."));
            EXPECT_EQ(run.alerts[0].informativeText(), QString());
            ASSERT_EQ(run.alerts[0].buttons().size(), 2);
            EXPECT_EQ(run.alerts[0].buttons()[0].title, QStringLiteral("Restart Later"));
            EXPECT_EQ(run.alerts[0].buttons()[1].title, QStringLiteral("Restart Now"));
        }
    }
}

// The server restarted but reads a configuration of the user's own that leaves the loopback out: no
// restart would help, so the program says what to add and runs nothing.
TEST(AppDelegate, AUsersOwnConfigurationWithoutTheFragmentIsNamedInsteadOfARestart)
{
    QTemporaryDir folder;
    // The file appears only if the restart command runs, since that command is touch with this
    // path.
    const QString restarted = folder.filePath(QStringLiteral("restarted"));
    ProgramRun run(
        {Succeeds}, [] { return false; }, RestartNow, {touchCommandPath(), restarted},
        PulseUserConfiguration::MissingInclude{
            QStringLiteral("/home/u/.config/pulse/default.pa"),
            QStringLiteral(".include /home/u/.config/pulse/default.pa.d")});
    run.runToExit();
    EXPECT_EQ(run.exitStatuses, QList<int>{0});
    // The callback answers with the Restart Now value, yet this alert has only an OK button, so
    // the answer must not start the restart command.
    ASSERT_EQ(run.alerts.size(), 1);
    const platform::Alert& alert = run.alerts.first();
    EXPECT_EQ(alert.messageText(),
              "Quillmote Loopback is installed, but your sound server does not load it.");
    EXPECT_TRUE(alert.informativeText().contains("/home/u/.config/pulse/default.pa"));
    EXPECT_TRUE(alert.informativeText().contains(".include /home/u/.config/pulse/default.pa.d"));
    ASSERT_EQ(alert.buttons().size(), 1);
    EXPECT_EQ(alert.buttons()[0].title, "OK");
    EXPECT_FALSE(QFile::exists(restarted));
}

TEST(PulseUserConfiguration, OnlyAFileOfTheUsersOwnWithoutTheFolderLacksTheInclude)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("default.pa"));
    const QString fragments = folder.filePath(QStringLiteral("default.pa.d"));
    EXPECT_FALSE(PulseUserConfiguration::missingInclude(config, fragments))
        << "no file: the system's is read";
    struct Case {
        const char* name;
        QByteArray text;
        bool missing;
    };
    // Built from the temporary folder, because the lookup compares the include with the folder it
    // is given.
    const QByteArray folderLine = ".include " + fragments.toUtf8();
    // Spaces around the line and a slash at its end don't matter, but a commented line does not
    // count as an include.
    for (const Case& c :
         {Case{"the installer's", ".include /etc/pulse/default.pa\n.nofail\n" + folderLine + "\n", false},
          Case{"with a trailing slash and spaces", "  " + folderLine + "/  \n", false},
          Case{"the user's own", "load-module module-null-sink\n", true},
          Case{"commented out", "# " + folderLine + "\n", true}}) {
        SCOPED_TRACE(c.name);
        QFile file(config);
        // One file serves all cases, so truncation keeps a longer text of the previous case from
        // showing through.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        // Closing writes out the buffered text before the lookup opens the file by itself.
        file.close();
        const auto missing = PulseUserConfiguration::missingInclude(config, fragments);
        ASSERT_EQ(missing.has_value(), c.missing);
        if (missing) {
            EXPECT_EQ(missing->configurationPath, config);
            // The result carries the exact line the user has to add, without a trailing slash.
            EXPECT_EQ(missing->line, ".include " + fragments);
        }
    }
}

TEST(AppDelegate, ServerThatCannotBeRestartedGoesStraightToThePrompt)
{
    QTemporaryDir folder;
    const QString secondRan = folder.filePath(QStringLiteral("second"));
    struct Case {
        const char* name;
        QList<AppDelegate::Command> commands;
    };
    for (const Case& c :
         {Case{"no server found", {}}, Case{"first command fails", {Fails, {touchCommandPath(), secondRan}}},
          Case{"command cannot start", {{QStringLiteral("/nonexistent/restart-server")}}}}) {
        SCOPED_TRACE(c.name);
        int looks = 0;
        // The device would be found at the very first look, so an alert together with zero looks
        // shows that the looking was skipped.
        ProgramRun run(c.commands, [&] { return ++looks, true; });
        run.runToExit();
        EXPECT_EQ(run.exitStatuses, QList<int>{0});
        EXPECT_EQ(run.alerts.size(), 1);
        // The exit comes within the launch call, before the clock has moved at all.
        EXPECT_EQ(run.ranFor(), 0ns);
        EXPECT_EQ(looks, 0);
        EXPECT_FALSE(QFile::exists(secondRan)); // the second command is not tried after the first failed
    }
}

TEST(AppDelegate, RestartAnswersEndTheProgramNormally)
{
    QTemporaryDir folder;
    const QString restarted = folder.filePath(QStringLiteral("restarted"));
    struct Case {
        const char* name;
        int answer;
        AppDelegate::Command restartCommand;
        bool runsRestart;
    };
    for (const Case& c : {Case{"Restart Later", RestartLater, {touchCommandPath(), restarted}, false},
                          Case{"Restart Now", RestartNow, {touchCommandPath(), restarted}, true},
                          Case{"Restart Now, restart fails", RestartNow, Fails, false}}) {
        SCOPED_TRACE(c.name);
        // Clears the marker of the case before, which would otherwise make a restart seem to have
        // run.
        QFile::remove(restarted);
        // With no service commands the program goes straight to the prompt, which is all these
        // cases need.
        ProgramRun run(
            {}, [] { return false; }, c.answer, c.restartCommand);
        run.runToExit();
        // The exit status stays 0 even when the restart command itself fails.
        EXPECT_EQ(run.exitStatuses, QList<int>{0});
        EXPECT_EQ(QFile::exists(restarted), c.runsRestart);
    }
}

TEST(AppDelegate, ExecuteSaysWhetherTheCommandRanAndSucceeded)
{
    // Reused for all calls below, so the later check for no error also shows that execute clears
    // what an earlier call left.
    std::optional<platform::Error> error;
    EXPECT_TRUE(AppDelegate::execute(Succeeds, &error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(AppDelegate::execute({QStringLiteral("/nonexistent/program")}, &error));
    EXPECT_TRUE(error);
    // A non-zero exit status counts as failure, just like a program that can't be started.
    EXPECT_FALSE(AppDelegate::execute(
        {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exit 3")}, &error));
    EXPECT_FALSE(error); // a command that ran and failed leaves no error
    // A caller that doesn't need the reason may pass a null pointer.
    EXPECT_FALSE(AppDelegate::execute(Fails, nullptr));
}

// Against a sound server of the test's own: the restart brings the device back, seen through libpulse.
TEST(AppDelegate, FindsTheDeviceAfterARealServerRestart)
{
    qmotest::PrivatePulseServer pulse;
    ASSERT_TRUE(pulse.server);
    // Unloading by module name removes every null sink of this server, the loopback among them.
    ASSERT_TRUE(
        pulse.server->pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}).ok());
    platform::AudioHardware hardware(pulse.server->serverAddress());
    // The same connection serves both runs below and has to find its way back after the server
    // restarts in the second.
    ASSERT_TRUE(waitUntil([&] { return hardware.isConnected(); }));
    ASSERT_FALSE(hardware.deviceForUID(LoopbackUID).ok());

    const auto deviceExists = [&] { return hardware.deviceForUID(LoopbackUID).ok(); };
    {
        // Nothing brings the device back: the prompt after the eleventh look.
        ProgramRun run({Succeeds}, deviceExists);
        run.runToExit();
        EXPECT_EQ(run.exitStatuses, QList<int>{0});
        EXPECT_EQ(run.alerts.size(), 1);
        EXPECT_EQ(run.ranFor(), 11s);
    }
    // The server's own start script restarts it with all its sinks, the loopback among them.
    ProgramRun run(
        {{QStringLiteral("/bin/bash"), QStringLiteral(QMO_SOURCE_DIR "/tests/support/pulse-server.sh"),
          QStringLiteral("start"), pulse.server->folder()}},
        deviceExists);
    // Waits up to 20 real seconds for the server to return while the test's clock stands still, so
    // the first look, at one second, already finds the device.
    run.runToExit([&] { waitUntil([&] { return deviceExists(); }, std::chrono::seconds(20)); });
    EXPECT_EQ(run.exitStatuses, QList<int>{0});
    EXPECT_TRUE(run.alerts.isEmpty());
    EXPECT_EQ(run.ranFor(), 1s);
}
