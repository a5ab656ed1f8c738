#include "wine/figures.h"

#include <algorithm>
#include <cmath>

namespace tolvera::bench {
namespace {

std::string Clean(std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

const char* VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Met:
            return "met";
        case Verdict::Missed:
            return "missed";
        default:
            return "-";
    }
}

std::string Number(double value) {
    return std::isnan(value) ? "null" : Fixed(value, 4);
}

}  // namespace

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
    const std::size_t index = static_cast<std::size_t>(std::max(rank, 1.0)) - 1;
    return values[std::min(index, values.size() - 1)];
}

std::string Fixed(double value, int decimals) {
    if (std::isnan(value)) {
        return "n/a";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

// Binary, so that the Windows runtime writes no CR before each line end.
RowFile::RowFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}

RowFile::~RowFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void RowFile::Add(const Row& row) {
    if (file_ == nullptr) {
        return;
    }
    std::fprintf(file_, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", Clean(row.key).c_str(),
                 Clean(row.figure).c_str(), Number(row.value).c_str(), Clean(row.unit).c_str(),
                 Clean(row.shown).c_str(), Clean(row.target).c_str(), Clean(row.reference).c_str(),
                 Number(row.reference_value).c_str(), VerdictText(row.verdict),
                 Clean(row.note).c_str());
    std::fflush(file_);
}

}  // namespace tolvera::bench
