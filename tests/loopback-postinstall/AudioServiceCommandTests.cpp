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
    const Commands killAndStart = {{pulseaudio, QStringLiteral("--kill")},
                                   {pulseaudio, QStringLiteral("--start")}};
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
        const auto find = [&](const QString& name) {
            for (const QString& path : c.executables) {
                if (path.endsWith(u'/' + name))
                    return path;
            }
            return QString();
        };
        EXPECT_EQ(AudioServiceCommand::choose(isActive, find), c.expected);
    }

    EXPECT_EQ(AudioServiceCommand::restartCommand([&](const QString&) { return systemctl; }),
              (QStringList{systemctl, QStringLiteral("reboot")}));
    EXPECT_EQ(AudioServiceCommand::restartCommand([](const QString&) { return QString(); }), QStringList());
}
