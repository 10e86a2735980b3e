#include "loopback-postinstall/AudioServiceCommand.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int ProbeTimeoutMs = 10000;

QString findInPath(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

bool userUnitIsActive(const QString& unit)
{
    const QString systemctl = findInPath(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        return false;
    QProcess probe;
    probe.start(systemctl,
                {QStringLiteral("--user"), QStringLiteral("is-active"), QStringLiteral("--quiet"), unit});
    const bool finished = probe.waitForFinished(ProbeTimeoutMs);
    if (!finished) {
        probe.kill();
        probe.waitForFinished();
    }
    return finished && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

QList<AudioServiceCommand::Command> AudioServiceCommand::choose(const UnitIsActive& unitIsActive,
                                                                const FindExecutable& findExecutable)
{
    const QString systemctl = findExecutable(QStringLiteral("systemctl"));
    if (!systemctl.isEmpty()) {
        // PipeWire's pulse server first: where both units exist, it is the one that answers clients.
        for (const QString& unit :
             {QStringLiteral("pipewire-pulse.service"), QStringLiteral("pulseaudio.service")}) {
            if (unitIsActive(unit))
                return {{systemctl, QStringLiteral("--user"), QStringLiteral("restart"), unit}};
        }
    }
    const QString pulseaudio = findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty())
        return {};
    return {{pulseaudio, QStringLiteral("--kill")}, {pulseaudio, QStringLiteral("--start")}};
}

QList<AudioServiceCommand::Command> AudioServiceCommand::chooseForThisSystem()
{
    return choose(userUnitIsActive, findInPath);
}

AudioServiceCommand::Command AudioServiceCommand::restartCommand(const FindExecutable& findExecutable)
{
    const QString systemctl = findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        return {};
    return {systemctl, QStringLiteral("reboot")};
}

AudioServiceCommand::Command AudioServiceCommand::restartCommandForThisSystem()
{
    return restartCommand(findInPath);
}
