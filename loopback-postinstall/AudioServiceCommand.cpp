/*
 * Picks commands by probing the system: which user unit is active, which executables are in the
 * PATH and which session manager owns its bus name. The choosing functions take the probes as
 * arguments, and the ForThisSystem variants pass in the real ones, which run systemctl and
 * dbus-send as child processes. Nothing is restarted here; the result is a list of arguments for
 * the caller to run.
 */
#include "loopback-postinstall/AudioServiceCommand.h"

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Limits each probe to 10 seconds, so that a systemd or bus that does not answer cannot hold up
// the program for good.
constexpr int ProbeTimeoutMs = 10000;

QString findInPath(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// With --quiet the answer lies in the exit status alone: 0 means active. No systemctl, a timeout
// and a crash all count as not active.
bool userUnitIsActive(const QString& unit)
{
    const QString systemctl = findInPath(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        return false;
    QProcess probe;
    probe.start(systemctl,
                {QStringLiteral("--user"), QStringLiteral("is-active"), QStringLiteral("--quiet"), unit});
    const bool finished = probe.waitForFinished(ProbeTimeoutMs);
    // The child is ended and waited for here, before the QProcess goes out of scope with it still
    // running.
    if (!finished) {
        probe.kill();
        probe.waitForFinished();
    }
    // The exit code means something only after a normal exit, so that is tested first.
    return finished && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// dbus-send exits with 0 whenever a reply came, even if the reply is "boolean false", so the
// printed text has to be searched as well.
bool nameIsOnSessionBus(const QString& name)
{
    const QString dbusSend = findInPath(QStringLiteral("dbus-send"));
    if (dbusSend.isEmpty())
        return false;
    QProcess probe;
    probe.start(dbusSend,
                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name});
    const bool finished = probe.waitForFinished(ProbeTimeoutMs);
    if (!finished) {
        probe.kill();
        probe.waitForFinished();
        return false;
    }
    return probe.exitCode() == 0 && probe.readAllStandardOutput().contains("boolean true");
}

// A session manager is recognised by its bus name; its call is appended as it stands after
// dbus-send's --dest argument.
struct SessionManager {
    const char* busName;
    QStringList call; // object path, method and arguments
};

// Each asks the user and the other applications before the restart, as a logout does.
const SessionManager sessionManagers[] = {
    {"org.gnome.SessionManager", {"/org/gnome/SessionManager", "org.gnome.SessionManager.Reboot"}},
    {"org.kde.ksmserver",
     {"/KSMServer", "org.kde.KSMServerInterface.logout", "int32:1", "int32:1", "int32:3"}},
    {"org.xfce.SessionManager",
     {"/org/xfce/SessionManager", "org.xfce.Session.Manager.Restart", "boolean:true"}},
};

} // namespace

QList<AudioServiceCommand::Command> AudioServiceCommand::choose(const UnitIsActive& unitIsActive,
                                                                const FindExecutable& findExecutable)
{
    const QString systemctl = findExecutable(QStringLiteral("systemctl"));
    if (!systemctl.isEmpty()) {
        // PipeWire's pulse server first: where both units exist, it is the one that answers clients.
        for (const QString& unit :
             {QStringLiteral("pipewire-pulse.service"), QStringLiteral("pulseaudio.service")}) {
            // The first active unit ends the search, so at most one server is restarted. With
            // neither active, the choice falls to the pulseaudio executable below.
            if (unitIsActive(unit))
                return {{systemctl, QStringLiteral("--user"), QStringLiteral("restart"), unit}};
        }
    }
    const QString pulseaudio = findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty())
        return {};
    // The order matters: --start leaves a running daemon alone, so without the --kill before it
    // the old one would go on with its old configuration.
    return {{pulseaudio, QStringLiteral("--kill")}, {pulseaudio, QStringLiteral("--start")}};
}

QList<AudioServiceCommand::Command> AudioServiceCommand::chooseForThisSystem()
{
    return choose(userUnitIsActive, findInPath);
}

AudioServiceCommand::Command AudioServiceCommand::restartCommand(const FindExecutable& findExecutable,
                                                                 const NameIsOnSessionBus& onSessionBus)
{
    const QString dbusSend = findExecutable(QStringLiteral("dbus-send"));
    if (dbusSend.isEmpty())
        return {};
    // The table's order decides if more than one name is owned.
    for (const SessionManager& manager : sessionManagers) {
        const QString name = QString::fromLatin1(manager.busName);
        if (onSessionBus(name))
            return Command{dbusSend, QStringLiteral("--session"), QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=") + name} +
                   manager.call;
    }
    // logind asks for authorisation where it must and honours the other applications' inhibitors.
    return {dbusSend,
            QStringLiteral("--system"),
            QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager.Reboot"),
            QStringLiteral("boolean:true")};
}

AudioServiceCommand::Command AudioServiceCommand::restartCommandForThisSystem()
{
    return restartCommand(findInPath, nameIsOnSessionBus);
}

// Compares whole arguments with the unit's name. A list that restarts pulseaudio.service, one that
// runs pulseaudio itself and an empty list all give false.
bool AudioServiceCommand::restartsPipewire(const QList<Command>& commands)
{
    return std::any_of(commands.begin(), commands.end(), [](const Command& command) {
        return command.contains(QStringLiteral("pipewire-pulse.service"));
    });
}
