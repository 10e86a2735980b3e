#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace platform {

// A real read as an integer: truncated toward zero and held to the integer's range, NaN as 0. A plain
// cast of a real out of the range is undefined.
template <std::integral Integer>
Integer saturated(double value)
{
    using Limits = std::numeric_limits<Integer>;
    if (std::isnan(value))
        return 0;
    // The maximum rounds up to the power of two just past it, which is exact as a double.
    if (value >= static_cast<double>(Limits::max()))
        return Limits::max();
    if (value <= static_cast<double>(Limits::lowest()))
        return Limits::lowest();
    return static_cast<Integer>(value);
}

} // namespace platform
