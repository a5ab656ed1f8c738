// Medians and percentiles of repeated measurements, and the rows the driver hands on to the
// report: one figure each, with its target and its reference beside it.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tolvera::bench {

double Median(std::vector<double> values);
// Nearest rank: the smallest value that at least `percent` % of the values do not exceed.
double Percentile(std::vector<double> values, double percent);

enum class Verdict { None, Met, Missed };

struct Row {
    std::string key;  // machine-readable name, e.g. cpu.windowed.ratio
    std::string figure;
    double value = 0;
    std::string unit;
    std::string shown;  // the value as the table prints it
    std::string target;
    std::string reference;
    double reference_value = NAN;  // the reference's own figure, where it has one
    Verdict verdict = Verdict::None;
    std::string note;
};

std::string Fixed(double value, int decimals);

// Tab-separated, one row a line, in the order the report prints them.
class RowFile {
public:
    explicit RowFile(const std::string& path);
    RowFile(const RowFile&) = delete;
    RowFile& operator=(const RowFile&) = delete;
    ~RowFile();
    explicit operator bool() const { return file_ != nullptr; }
    void Add(const Row& row);

private:
    std::FILE* file_;
};

}  // namespace tolvera::bench
