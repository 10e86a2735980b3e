#pragma once

#include <QList>
#include <QStringList>
#include <functional>

// The commands that restart the user's sound server, each an executable's path and its arguments, run
// in order: PipeWire's pulse server or PulseAudio under systemd user units is restarted by its unit;
// a PulseAudio of its own is ended and started again. None when no sound server can be told apart.
//
// Threads: any thread; the probes handed to choose() and restartCommand() run on the caller's thread,
// before they return.
class AudioServiceCommand {
public:
    using Command = QStringList;
    // Whether a systemd user unit is active, and where an executable lies (empty: nowhere).
    using UnitIsActive = std::function<bool(const QString& unit)>;
    using FindExecutable = std::function<QString(const QString& name)>;
    // Whether a name is owned on the session bus.
    using NameIsOnSessionBus = std::function<bool(const QString& name)>;

    static QList<Command> choose(const UnitIsActive& unitIsActive, const FindExecutable& findExecutable);
    // The same, asking systemd and the PATH of this process.
    static QList<Command> chooseForThisSystem();

    // The command that asks the desktop session to restart the computer, letting other applications
    // save or cancel: the session manager's reboot request when one runs, else logind's with
    // interaction allowed. Never a reboot at once. Empty without dbus-send.
    static Command restartCommand(const FindExecutable& findExecutable,
                                  const NameIsOnSessionBus& onSessionBus);
    static Command restartCommandForThisSystem();
    // Whether the commands restart PipeWire's pulse server (which reads no default.pa).
    static bool restartsPipewire(const QList<Command>& commands);
};
