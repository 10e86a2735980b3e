/*
 * Keeps one process-wide scale, read from the environment on first use and replaced by
 * setDurationScale(). Both ways in turn a negative or non-finite scale into 1, so scaled() can
 * multiply without checking.
 */
#include "platform/ui/AnimationContext.h"

#include <QString>
#include <QtGlobal>
#include <cmath>

namespace platform {

namespace {

double initialScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("QMO_ANIMATION_DURATION_SCALE").toDouble(&ok);
    return ok && std::isfinite(scale) && scale >= 0 ? scale : 1.0;
}

double& currentScale()
{
    static double scale = initialScale();
    return scale;
}

} // namespace

double AnimationContext::durationScale()
{
    return currentScale();
}

void AnimationContext::setDurationScale(double scale)
{
    currentScale() = std::isfinite(scale) && scale >= 0 ? scale : 1.0;
}

std::chrono::milliseconds AnimationContext::scaled(std::chrono::milliseconds duration)
{
    // Rounds to the nearest millisecond: 25 ms at 0.5 gives 13.
    return std::chrono::milliseconds(std::llround(double(duration.count()) * durationScale()));
}

} // namespace platform
