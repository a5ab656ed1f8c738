// One benchmark figure as every producer hands it to the report: a JSON object with named
// fields, one a line, read and written with nlohmann/json. The report decides from `value` and
// `limit` whether the target is met.
#pragma once

#include <cmath>
#include <cstdio>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tolvera::bench {

struct Record {
    std::string key;  // machine-readable name, e.g. cpu.windowed.ratio
    std::string figure;
    double value = NAN;  // NaN: not taken
    std::string unit;
    std::string shown;   // the value as the table prints it
    std::string target;  // the target as the table prints it
    double limit = NAN;  // the target met when value <= limit; NaN: no target to judge
    int failures = 0;    // samples that failed outright: any one misses the target
    std::string reference;
    double reference_value = NAN;  // the reference's own figure, where it has one
    std::string note;
};

std::string Fixed(double value, int decimals);

// The record as a JSON object with its fields in the order above; a number not taken (NaN) is
// null.
void to_json(nlohmann::ordered_json& out, const Record& record);
// The record as one line of JSON, without the line end.
std::string ToJson(const Record& record);
// The record on `line`; empty with `error` set when the line is no JSON (the library's message
// names the place) or no record: not an object, a field unknown or of the wrong type, the key
// missing, or `failures` no count.
std::optional<Record> ParseRecord(const std::string& line, std::string& error);
// The records of a file in their order; a file that does not exist holds none. Each line that
// is no record adds to `errors`, with its place.
std::vector<Record> ReadRecords(const std::string& path, std::vector<std::string>& errors);

// Appends records to a file, one a line.
class RecordFile {
public:
    explicit RecordFile(const std::string& path);
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();
    explicit operator bool() const { return file_ != nullptr; }
    void Add(const Record& record);

private:
    std::FILE* file_;
};

// Where the host benchmarks append their records (TOLVERA_BENCH_RECORDS); nothing when unset,
// as under ctest.
void AddToRecordsFromEnvironment(const Record& record);

}  // namespace tolvera::bench
