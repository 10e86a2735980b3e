#pragma once

#include <algorithm>
#include <vector>

namespace qmobench {

// The middle value, or the mean of the two middle ones; 0 for no values.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace qmobench
