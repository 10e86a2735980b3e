// QMLoopbackPostInstall: run by the loopback installer once the driver is in place. Takes no arguments
// and always ends with status 0.

#include "foundation/QuillmoteIdentifiers.h"
#include "loopback-postinstall/AppDelegate.h"
#include "loopback-postinstall/AudioServiceCommand.h"
#include "platform/audio/AudioHardware.h"
#include "platform/ui/AlertPanel.h"

#include <QApplication>
#include <QTimer>

namespace {

int runAlertInFront(const platform::Alert& alert)
{
    // A windowless program: the prompt is its only window and comes up in front of the others.
    platform::AlertPanel panel(alert);
    panel.setWindowFlag(Qt::WindowStaysOnTopHint);
    panel.show();
    panel.raise();
    panel.activateWindow();
    return panel.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QMLoopbackPostInstall"));
    QApplication::setApplicationVersion(QStringLiteral("1"));
    QApplication::setQuitOnLastWindowClosed(false);
    platform::AudioHardware hardware;
    const QList<AudioServiceCommand::Command> serviceCommands = AudioServiceCommand::chooseForThisSystem();
    // PipeWire reads its own fragment folder; only PulseAudio depends on the user's default.pa.
    const bool readsDefaultPa = !AudioServiceCommand::restartsPipewire(serviceCommands);
    AppDelegate delegate({
        serviceCommands,
        AudioServiceCommand::restartCommandForThisSystem(),
        [&hardware] { return hardware.deviceForUID(QuillmoteIdentifiers::LoopbackDeviceUID).ok(); },
        [readsDefaultPa]() -> std::optional<PulseUserConfiguration::MissingInclude> {
            if (!readsDefaultPa)
                return std::nullopt;
            return PulseUserConfiguration::missingIncludeForThisUser();
        },
        runAlertInFront,
        [](int status) { QCoreApplication::exit(status); },
        &platform::Timer::main(),
    });
    QTimer::singleShot(0, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return application.exec();
}
