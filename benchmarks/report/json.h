// Reads the records that the benchmark's producers write (records/record.h), one JSON object
// a line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace tolvera::bench {

// The record on `line`; empty with `error` set when the line is no record: not one flat JSON
// object, a field unknown or of the wrong type, or the key missing.
std::optional<Record> ParseRecord(const std::string& line, std::string& error);

// The records of a file in their order; a file that does not exist holds none. Each line that
// is no record adds to `errors`, with its place.
std::vector<Record> ReadRecords(const std::string& path, std::vector<std::string>& errors);

}  // namespace tolvera::bench
