/*
 * Runs the privileged helper for one bundle copy and turns each way it can fail into an error with
 * a description and a reason. copy() passes three gates in order: the runner is available, the run
 * itself succeeds, and the helper exits with 0.
 */
#include "update/ZQUpdatePrivilegedCopier.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "platform/security/PrivilegedRunner.h"
#include "update/ZQUpdaterErrorDomain.h"

namespace {

using platform::Error;

Error copyError(const QString& description, const QString& reason)
{
    return Error(ZQUpdaterErrorDomain, 0,
                 {{platform::LocalizedDescriptionKey, description},
                  {platform::LocalizedFailureReasonErrorKey, reason}});
}

} // namespace

ZQUpdatePrivilegedCopier::ZQUpdatePrivilegedCopier(std::shared_ptr<platform::PrivilegedRunner> runner)
    : m_runner(std::move(runner))
{}

ZQUpdatePrivilegedCopier::~ZQUpdatePrivilegedCopier() = default;

platform::Status ZQUpdatePrivilegedCopier::copy(const QString& sourceBundle, const QString& destinationBundle)
{
    // Checked before the run so that missing administrator rights get their own description
    // instead of the general copy failure.
    if (const platform::Status available = m_runner->checkAvailable(); !available)
        return copyError(platform::localized("Administrator rights are not available."),
                         available.error().localizedFailureReason());
    const QString failed =
        platform::localized("The application could not be copied with administrator rights.");
    const platform::Result<platform::PrivilegedRunner::Finished> finished =
        m_runner->run({QStringLiteral("--move"), sourceBundle, destinationBundle});
    if (!finished)
        return copyError(failed, finished.error().localizedFailureReason());
    // A finished run only means that the helper ended; a status such as 1 still fails, with the
    // number in the reason.
    if (finished->exitStatus != 0)
        return copyError(failed,
                         platform::format(QStringLiteral("The privileged helper ended with status %d."),
                                          finished->exitStatus));
    return {};
}
