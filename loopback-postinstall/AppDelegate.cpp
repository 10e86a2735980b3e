#include "loopback-postinstall/AppDelegate.h"

#include "loopback-postinstall/PostInstallLogging.h"
#include "platform/core/Localization.h"
#include "platform/core/Process.h"

#include <chrono>

using namespace platform;

namespace {

constexpr std::chrono::seconds CheckInterval{1};
constexpr int RestartNow = 1001;

} // namespace

AppDelegate::AppDelegate(Environment environment)
    : m_environment(std::move(environment))
{}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_environment.serviceCommands.isEmpty()) {
        qCWarning(lcPostInstall, "No sound server to restart was found");
        restart();
        m_environment.exit(0);
        return;
    }
    for (const Command& command : m_environment.serviceCommands) {
        std::optional<Error> error;
        if (!execute(command, &error)) {
            qCWarning(lcPostInstall, "%s failed%s%s", qPrintable(command.join(u' ')), error ? ": " : "",
                      error ? qPrintable(error->localizedDescription()) : "");
            restart();
            m_environment.exit(0);
            return;
        }
    }
    startChecking();
}

void AppDelegate::startChecking()
{
    m_environment.timer->schedule(CheckInterval, [this] { check(); });
}

void AppDelegate::check()
{
    if (m_environment.loopbackDeviceExists()) {
        m_environment.exit(0);
        return;
    }
    if (m_timesChecked++ < MaximumChecks - 1) {
        startChecking();
        return;
    }
    qCWarning(lcPostInstall, "The loopback device did not appear after %lld looks", m_timesChecked);
    restart();
    m_environment.exit(0);
}

void AppDelegate::restart()
{
    if (m_environment.runAlert(makeRestartAlert()) != RestartNow)
        return;
    if (!execute(m_environment.restartCommand, nullptr))
        qCWarning(lcPostInstall, "The restart command failed");
}

Alert AppDelegate::makeRestartAlert()
{
    Alert alert;
    alert.setMessageText(localized("Restart your Mac to finish installing Quillmote Loopback."));
    alert.setInformativeText(QString());
    alert.addButton(localized("Restart Later"));
    alert.addButton(localized("Restart Now"));
    return alert;
}

bool AppDelegate::execute(const Command& command, std::optional<Error>* error)
{
    if (command.isEmpty()) {
        if (error)
            *error = Error::fromErrno(ENOENT, QStringLiteral("There is no command to run."));
        return false;
    }
    Process task(command.first(), command.mid(1));
    if (Status launched = task.launch(); !launched) {
        if (error)
            *error = launched.error();
        return false;
    }
    const int status = task.waitUntilExit();
    if (status != 0 && error)
        error->reset();
    return status == 0;
}
