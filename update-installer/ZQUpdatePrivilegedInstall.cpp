/*
 * Runs the swap as root on behalf of an installer that lacks the rights, and turns what the helper
 * printed and its exit status into one outcome. install() first asks the runner whether it can
 * work at all, then blocks in run(), then passes the parsed report to the log. The runner and the
 * log callback are used without a test, so both must be set.
 */
#include "update-installer/ZQUpdatePrivilegedInstall.h"

#include "platform/core/Format.h"
#include "platform/security/PrivilegedRunner.h"
#include "update-installer/ZQUpdateAppReplacer.h"
#include "update-installer/ZQUpdatePrivilegedReport.h"

#include <QFileInfo>

ZQUpdatePrivilegedInstall::ZQUpdatePrivilegedInstall(std::shared_ptr<platform::PrivilegedRunner> runner,
                                                     Log log)
    : m_runner(std::move(runner))
    , m_log(std::move(log))
{}

bool ZQUpdatePrivilegedInstall::isNeeded(const QString& installedAppPath)
{
    // Both must be writable, since replacing a bundle changes entries in its parent folder too. A
    // path that does not exist counts as not writable, so it also asks for the helper.
    const QFileInfo installed(installedAppPath);
    return !installed.isWritable() || !QFileInfo(installed.absolutePath()).isWritable();
}

ZQUpdatePrivilegedInstall::Ended ZQUpdatePrivilegedInstall::install(const QString& newAppPath,
                                                                    const QString& installedAppPath) const
{
    if (const platform::Status available = m_runner->checkAvailable(); !available) {
        m_log(QStringLiteral("ZQUpdateInstaller: no privileged helper: ") +
              available.error().localizedFailureReason());
        return {Outcome::notAuthorized,
                ZQUpdateAppReplacer::installError(available.error().localizedFailureReason())};
    }
    m_log(
        platform::format(QStringLiteral("ZQUpdateInstaller: Asking %@ to install with administrator rights"),
                         m_runner->helperPath()));
    const platform::Result<platform::PrivilegedRunner::Finished> finished =
        m_runner->run({newAppPath, installedAppPath});
    if (!finished) {
        m_log(QStringLiteral("ZQUpdateInstaller: the privileged helper did not run: ") +
              finished.error().localizedFailureReason());
        return {Outcome::notAuthorized,
                ZQUpdateAppReplacer::installError(finished.error().localizedFailureReason())};
    }
    const ZQUpdatePrivilegedReport::Parsed report = ZQUpdatePrivilegedReport::parse(finished->output);
    for (const QString& line : report.log)
        m_log(QStringLiteral("ZQUpdatePrivilegedHelper: ") + line);
    // The exit status alone decides: with 0 the default Ended means installed without an error,
    // whatever the report holds. Otherwise the reason is the refusal line, or the status number
    // when the helper gave none.
    if (finished->exitStatus == 0)
        return {};
    return {Outcome::refused,
            ZQUpdateAppReplacer::installError(report.refusal.value_or(platform::format(
                QStringLiteral("The privileged helper ended with status %d."), finished->exitStatus)))};
}
