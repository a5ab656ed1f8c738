/*
 * Both functions sort their own by-value copy, so the caller's samples keep their order, and an
 * empty set gives NaN.
 */
#include "wine/figures.h"

#include <algorithm>
#include <cmath>

namespace tolvera::bench {

double Median(std::vector<double> values) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Percentile(std::vector<double> values, double percent) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(values.size()));
    // For 10 values at 95 %, 9.5 rounds up to rank 10, index 9; 0 % is lifted to rank 1.
    const std::size_t index = static_cast<std::size_t>(std::max(rank, 1.0)) - 1;
    return values[std::min(index, values.size() - 1)];
}

}  // namespace tolvera::bench
