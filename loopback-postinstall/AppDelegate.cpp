/*
 * Runs the commands that restart the sound server one after another, then polls for the loopback
 * device until it appears or the looks run out. Each look either ends the run or schedules the
 * next through the timer, so the main loop stays free in between. A failed command skips the
 * polling and goes straight to the restart question. The processes it starts are waited for on the
 * calling thread.
 */
#include "loopback-postinstall/AppDelegate.h"

#include "loopback-postinstall/PostInstallLogging.h"
#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "platform/core/Process.h"

#include <chrono>

using namespace platform;

namespace {

constexpr std::chrono::seconds CheckInterval{1};
// Must match what runAlert returns for the second button of makeRestartAlert().
constexpr int RestartNow = 1001;

} // namespace

AppDelegate::AppDelegate(Environment environment)
    : m_environment(std::move(environment))
{}

void AppDelegate::applicationDidFinishLaunching()
{
    // The environment's exit may return, as an event loop's does, so a return follows it to keep
    // the remaining steps from running.
    if (m_environment.serviceCommands.isEmpty()) {
        qCWarning(lcPostInstall, "No sound server to restart was found");
        restart();
        m_environment.exit(0);
        return;
    }
    for (const Command& command : m_environment.serviceCommands) {
        std::optional<Error> error;
        if (!execute(command, &error)) {
            // The error is empty when the command ran and failed by itself; the colon and the
            // description are then left out.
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
    // The count before this look is compared with 10: looks 1 to 10 find 0 to 9 and schedule
    // another, look 11 finds 10 and falls through with the counter at 11.
    if (m_timesChecked++ < MaximumChecks - 1) {
        startChecking();
        return;
    }
    qCWarning(lcPostInstall, "The loopback device did not appear after %lld looks", m_timesChecked);
    // Calling an empty std::function throws, so an environment without this check counts as
    // lacking nothing.
    const auto missing = m_environment.missingInclude ? m_environment.missingInclude() : std::nullopt;
    if (missing) {
        qCWarning(lcPostInstall, "%s does not include the loopback fragment; it needs \"%s\"",
                  qPrintable(missing->configurationPath), qPrintable(missing->line));
        m_environment.runAlert(makeMissingIncludeAlert(*missing));
    } else {
        restart();
    }
    m_environment.exit(0);
}

void AppDelegate::restart()
{
    // Restarts only on that one answer; another return code leaves the computer running.
    if (m_environment.runAlert(makeRestartAlert()) != RestartNow)
        return;
    if (!execute(m_environment.restartCommand, nullptr))
        qCWarning(lcPostInstall, "The restart command failed");
}

Alert AppDelegate::makeRestartAlert()
{
    // The order of the buttons decides their return codes: swapping them would make "Restart
    // Later" restart.
    Alert alert;
    alert.setMessageText(localized("Restart your computer to finish installing Quillmote Loopback."));
    alert.setInformativeText(QString());
    alert.addButton(localized("Restart Later"));
    alert.addButton(localized("Restart Now"));
    return alert;
}

Alert AppDelegate::makeMissingIncludeAlert(const PulseUserConfiguration::MissingInclude& missing)
{
    Alert alert;
    alert.setMessageText(
        localized("Quillmote Loopback is installed, but your sound server does not load it."));
    alert.setInformativeText(
        format(localized("Your own sound server configuration \u201c%@\u201d does not include the folder of "
                         "Quillmote Loopback, so restarting will not help. Add this line to it, then log out "
                         "and log in again:\n\n%@"),
               missing.configurationPath, missing.line));
    alert.addButton(localized("OK"));
    return alert;
}

bool AppDelegate::execute(const Command& command, std::optional<Error>* error)
{
    // Reached when no restart command could be built; first() below needs a list that is not
    // empty.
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
