// Medians and percentiles of repeated measurements, and the records the driver hands on to the
// report: one figure each, with its target and its reference beside it.
#pragma once

#include <vector>

#include "records/record.h"

namespace tolvera::bench {

double Median(std::vector<double> values);
// Nearest rank: the smallest value that at least `percent` % of the values do not exceed.
double Percentile(std::vector<double> values, double percent);

}  // namespace tolvera::bench
