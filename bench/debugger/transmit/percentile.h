#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The value below which the share p (0 to 1) of the values lie; 0 for none.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}
