#pragma once

#include "loopback-postinstall/PulseUserConfiguration.h"
#include "platform/core/Error.h"
#include "platform/core/Timer.h"
#include "platform/ui/Alert.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// The whole run of the post-install program: restart the user's sound server so that it reads the new
// fragment, look for the loopback device once a second, and ask for a restart of the computer when the
// server could not be restarted or the device did not appear after 11 looks. When the device did not
// appear because the user's own server configuration leaves the fragment out, it says what to add
// instead, as a restart would not help. The restart it asks for is the desktop session's, so that
// other applications can save their work or cancel it. It always ends with
// status 0. What it runs and asks is handed in, so that tests drive it with their own clock, server and
// answers.
//
// Threads: main thread only; the timer's work and the exit run there.
class AppDelegate {
public:
    using Command = QStringList;
    struct Environment {
        QList<Command> serviceCommands; // run in order; none: the server cannot be restarted here
        Command restartCommand;         // asks the desktop session to restart the computer
        std::function<bool()> loopbackDeviceExists;
        // What the user's own sound-server configuration lacks, if anything; none: nothing.
        std::function<std::optional<PulseUserConfiguration::MissingInclude>()> missingInclude;
        std::function<int(const platform::Alert&)> runAlert; // modal; the button's return code
        std::function<void(int status)> exit;
        const platform::Timer* timer = nullptr;
    };

    static constexpr qint64 MaximumChecks = 11;

    explicit AppDelegate(Environment environment);

    void applicationDidFinishLaunching();
    // One look 1.0 second from now.
    void startChecking();
    void check();
    void restart();
    qint64 timesChecked() const { return m_timesChecked; }

    // Runs a command and waits for it: true only when it started and exited with status 0. A command
    // that could not start sets the error; one that ran and failed clears it.
    static bool execute(const Command& command, std::optional<platform::Error>* error);
    static platform::Alert makeRestartAlert();
    static platform::Alert makeMissingIncludeAlert(const PulseUserConfiguration::MissingInclude& missing);

private:
    Environment m_environment;
    qint64 m_timesChecked = 0;
};
