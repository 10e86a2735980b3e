/*
 * Checks two decisions as plain tables: which commands restart the running sound server, and which
 * command asks for a restart of the computer. Both functions learn about the system only through
 * callbacks, here answered from the table, so the results depend on nothing installed. The
 * commands are compared as argument lists and never run.
 */
#include "loopback-postinstall/AudioServiceCommand.h"

#include <QSet>
#include <gtest/gtest.h>

using Commands = QList<QStringList>;

TEST(AudioServiceCommand, RestartsTheSoundServerThatRuns)
{
    const QString systemctl = QStringLiteral("/usr/bin/systemctl");
    const QString pulseaudio = QStringLiteral("/usr/bin/pulseaudio");
    const QString pipewireUnit = QStringLiteral("pipewire-pulse.service");
    const QString pulseUnit = QStringLiteral("pulseaudio.service");
    struct Case {
        const char* name;
        QSet<QString> activeUnits;
        QSet<QString> executables;
        Commands expected;
    };
    const Commands restartPipewire = {
        {systemctl, QStringLiteral("--user"), QStringLiteral("restart"), pipewireUnit}};
    // Two commands in a fixed order: the running server has to end before a new one is started.
    const Commands killAndStart = {{pulseaudio, QStringLiteral("--kill")},
                                   {pulseaudio, QStringLiteral("--start")}};
    // An active PipeWire unit wins over a PulseAudio one, but units count only if systemctl is
    // found. In the "no systemd" case the unit is listed as active, yet the choice falls to
    // pulseaudio. With neither a known unit nor pulseaudio there is nothing to run, and the list
    // is empty.
    const std::vector<Case> cases = {
        {"PipeWire under systemd", {pipewireUnit}, {systemctl, pulseaudio}, restartPipewire},
        {"both units: PipeWire answers the clients", {pipewireUnit, pulseUnit}, {systemctl}, restartPipewire},
        {"PulseAudio under systemd",
         {pulseUnit},
         {systemctl, pulseaudio},
         {{systemctl, QStringLiteral("--user"), QStringLiteral("restart"), pulseUnit}}},
        {"PulseAudio of its own", {}, {systemctl, pulseaudio}, killAndStart},
        {"no systemd", {pipewireUnit}, {pulseaudio}, killAndStart},
        {"no sound server to tell", {}, {systemctl}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto isActive = [&](const QString& unit) { return c.activeUnits.contains(unit); };
        // The slash in front makes the whole file name match, so "audio" would not find
        // /usr/bin/pulseaudio. An empty string means not installed.
        const auto find = [&](const QString& name) {
            for (const QString& path : c.executables) {
                if (path.endsWith(u'/' + name))
                    return path;
            }
            return QString();
        };
        EXPECT_EQ(AudioServiceCommand::choose(isActive, find), c.expected);
    }
}

// The restart is asked of the desktop session (or logind, allowing interaction), never done at once.
TEST(AudioServiceCommand, RestartIsTheSessionsRequest)
{
    const QString dbusSend = QStringLiteral("/usr/bin/dbus-send");
    // Reports every program as installed, so the choice rests on the bus names alone.
    const auto found = [&](const QString& name) {
        return name == QLatin1String("dbus-send") ? dbusSend : QStringLiteral("/usr/bin/") + name;
    };
    const QStringList session = {dbusSend, "--session", "--print-reply"};
    struct Case {
        const char* name;
        QString onBus;
        QStringList expected;
    };
    // Each case puts at most one session manager on the bus; if none answers, the request goes to
    // logind on the system bus.
    const QList<Case> cases = {
        {"GNOME", "org.gnome.SessionManager",
         session + QStringList{"--dest=org.gnome.SessionManager", "/org/gnome/SessionManager",
                               "org.gnome.SessionManager.Reboot"}},
        {"KDE", "org.kde.ksmserver",
         session + QStringList{"--dest=org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface.logout",
                               "int32:1", "int32:1", "int32:3"}},
        {"Xfce", "org.xfce.SessionManager",
         session + QStringList{"--dest=org.xfce.SessionManager", "/org/xfce/SessionManager",
                               "org.xfce.Session.Manager.Restart", "boolean:true"}},
        {"no session manager: logind, interactive",
         "",
         {dbusSend, "--system", "--print-reply", "--dest=org.freedesktop.login1", "/org/freedesktop/login1",
          "org.freedesktop.login1.Manager.Reboot", "boolean:true"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList command =
            AudioServiceCommand::restartCommand(found, [&](const QString& name) { return name == c.onBus; });
        EXPECT_EQ(command, c.expected);
        // Compares whole arguments, so this rules out a plain reboot command while method names
        // that contain Reboot are allowed.
        EXPECT_FALSE(command.contains("reboot"));
    }
    // Without dbus-send there is no way to ask, so the result is empty even though every session
    // manager is said to be present.
    EXPECT_EQ(AudioServiceCommand::restartCommand([](const QString&) { return QString(); },
                                                  [](const QString&) { return true; }),
              QStringList());
}
