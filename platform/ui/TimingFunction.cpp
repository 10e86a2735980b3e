/*
 * Evaluates an ease curve by finding the curve parameter whose x is the elapsed fraction, then
 * taking y there.
 */
#include "platform/ui/TimingFunction.h"

#include <algorithm>

namespace platform {

double TimingFunction::bezier(double t, double p1, double p2)
{
    const double u = 1.0 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double TimingFunction::parameterForX(double x) const
{
    // x(t) rises monotonically for control points inside [0, 1]: bisection always converges.
    double low = 0.0;
    double high = 1.0;
    // Sixty halvings narrow the interval to 2^-60, finer than a double resolves near 1.
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (bezier(middle, m_x1, m_x2) < x ? low : high) = middle;
    }
    return (low + high) / 2;
}

double TimingFunction::value(double fraction) const
{
    const double x = std::clamp(fraction, 0.0, 1.0);
    // The ends are returned exactly, without the search's rounding.
    if (x == 0.0 || x == 1.0)
        return x;
    return bezier(parameterForX(x), m_y1, m_y2);
}

} // namespace platform
