// The benchmark report: from the producers' records, the table that scripts/bench.sh prints,
// build/bench/results.md and results.json, the table in docs/benchmarks.md, and the run's
// verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace tolvera::bench {

enum class Verdict { None, Met, Missed };

// Met when the figure is within its limit and no sample failed; none when there is no
// figure or no limit to judge it by.
Verdict Decide(const Record& record);
const char* VerdictText(Verdict verdict);

struct Report {
    std::string when;     // e.g. 2026-12-17 09:20 UTC
    std::string machine;  // e.g. 2 CPUs, AMD EPYC, Linux 6.1.0
    std::string mode;     // smoke or full
    std::vector<Record> rows;
};

// The table as the run prints it, columns padded to their widest cell.
std::string Table(const Report& report);
std::string Markdown(const Report& report);
std::string Json(const Report& report);

// `document` with the text between its table markers replaced by `table`; empty when the
// markers are not there, one after the other.
std::optional<std::string> ReplaceTable(const std::string& document, const std::string& table);
inline constexpr const char* kTableBegin = "<!-- bench-table: begin -->";
inline constexpr const char* kTableEnd = "<!-- bench-table: end -->";

// The shipped exe's size, `path` as the note names it.
Record ExeSizeRecord(const std::string& path, std::uintmax_t bytes);
// The DLLs that `objdump -p` of the exe names ("DLL Name:" lines), judged against the system's.
Record ImportsRecord(const std::string& objdump);

// The exact records of the i686 manager's run, named as its own.
std::vector<Record> AsI686(const std::vector<Record>& records);
// One host calls row for every steady state, in their order; a state without a record is
// there as not measured.
std::vector<Record> HostCallRows(const std::vector<Record>& records);

struct Outcome {
    int status = 0;
    std::vector<std::string> lines;  // for the error stream
};

// The run fails when a driver failed, the x86_64 driver gave no figures, or an exact figure
// missed its target or was not taken: those are the same in every run, so a miss is a change
// in the manager.
Outcome Judge(int driver_status, int i686_status, std::size_t wine_records,
              const std::vector<Record>& rows);

}  // namespace tolvera::bench
