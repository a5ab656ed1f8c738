/*
 * Turns benchmark records into verdicts, layouts and an exit status, working on text and values
 * alone and leaving the files to its caller. Decide is the centre: it holds a record's value
 * against its limit, the three layouts show its answer for each row, and Judge uses it to fail a
 * run. The functions that build or rename rows have to run before the layouts and Judge. The
 * "exact." prefix of a key ties them together: AsI686 and HostCallRows keep it, so that Judge
 * counts their rows.
 */
#include "report/report.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "records/steady_states.h"

namespace tolvera::bench {
namespace {

// The exact figures are means over ticks, taken for both programs by the same sums; two equal
// means may differ in their last bits.
constexpr double kTolerance = 1e-9;

// A cell on one line, as the table and the Markdown need it.
std::string Cell(std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// The order must match the headings in Table and Markdown. The note is not here: Markdown adds it
// itself as a sixth column, and Table leaves it out.
std::array<std::string, 5> Columns(const Record& row) {
    return {Cell(row.figure), Cell(row.shown), Cell(row.target), Cell(row.reference),
            VerdictText(Decide(row))};
}

std::string Padded(const std::string& text, std::size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

constexpr const char* kSystemDlls[] = {"kernel32.dll", "user32.dll", "ddraw.dll", "msvcrt.dll"};

std::string Text(const nlohmann::ordered_json& value) {
    // One line, non-ASCII text kept as it is, and bytes that are not UTF-8 replaced; by default
    // the library throws on those.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The shortest text that reads back as the same double, so that what results.json shows is
// the very figure judged.
std::string Shortest(double number) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), number);
    return std::string(text, result.ptr);
}

// An object on one line, laid out as results.json has always had it: ", " between the fields,
// ": " after each name.
std::string OneLine(const nlohmann::ordered_json& object) {
    std::string out = "{";
    for (const auto& [name, value] : object.items()) {
        // Floats go through Shortest because the library would write 5.0 where this layout has 5.
        // The size test tells whether a field already stands after the brace.
        out += (out.size() > 1 ? ", " : "") + Text(name) + ": " +
               (value.is_number_float() ? Shortest(value.get<double>()) : Text(value));
    }
    return out + "}";
}

}  // namespace

Verdict Decide(const Record& record) {
    // Comes before the comparison, which is false for NaN and would turn a figure that cannot be
    // judged into a missed one. It also wins over failures: a record without a limit is None
    // however many samples failed.
    if (std::isnan(record.value) || std::isnan(record.limit)) {
        return Verdict::None;
    }
    // The tolerance only forgives rounding: 0.1 * 3 against 0.3 is met, while 1.1000001 against
    // 1.10 is over by 1e-7 and missed.
    return record.failures == 0 && record.value <= record.limit + kTolerance ? Verdict::Met
                                                                             : Verdict::Missed;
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

std::string Table(const Report& report) {
    const std::array<std::string, 5> header = {"Figure", "Value", "Target", "Reference",
                                               "Target met"};
    std::array<std::size_t, 5> widths{};
    std::vector<std::array<std::string, 5>> cells = {header};
    for (const Record& row : report.rows) {
        cells.push_back(Columns(row));
    }
    for (const auto& line : cells) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    }
    std::string out = "\nTolveraManager benchmarks (" + report.mode + " run), " + report.when +
                      ", " + report.machine + "\n\n";
    for (std::size_t r = 0; r < cells.size(); ++r) {
        std::string line;
        for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
            line += Padded(cells[r][i], widths[i]) + " | ";
        }
        line += cells[r].back();
        out += line + "\n";
        if (r == 0) {
            // Turns the heading itself into the rule below it, so the crosses fall under the bars:
            // "Figure | Value" becomes "-------+------".
            for (char& c : line) {
                c = c == '|' ? '+' : '-';
            }
            out += line + "\n";
        }
    }
    return out;
}

std::string Markdown(const Report& report) {
    std::string out =
        "\nMeasured " + report.when + " on " + report.machine + " (" + report.mode + " run).\n\n";
    out += "| Figure | Value | Target | Reference | Target met | Note |\n";
    out += "|---|---|---|---|---|---|\n";
    for (const Record& row : report.rows) {
        std::string line = "|";
        for (const std::string& cell : Columns(row)) {
            line += " " + cell + " |";
        }
        out += line + " " + Cell(row.note) + " |\n";
    }
    return out;
}

std::string Json(const Report& report) {
    std::string out = "{\n  \"date\": " + Text(report.when) +
                      ",\n  \"machine\": " + Text(report.machine) +
                      ",\n  \"mode\": " + Text(report.mode) + ",\n  \"figures\": [\n";
    for (std::size_t r = 0; r < report.rows.size(); ++r) {
        // The ordered object keeps insertion order, so target_met lands after the record's own
        // fields. It is null, not false, when there is nothing to judge.
        nlohmann::ordered_json figure = report.rows[r];
        const Verdict verdict = Decide(report.rows[r]);
        figure["target_met"] = verdict == Verdict::None
                                   ? nlohmann::ordered_json(nullptr)
                                   : nlohmann::ordered_json(verdict == Verdict::Met);
        out += "    " + OneLine(figure) + (r + 1 < report.rows.size() ? ",\n" : "\n");
    }
    return out + "  ]\n}\n";
}

std::optional<std::string> ReplaceTable(const std::string& document, const std::string& table) {
    const std::string begin = kTableBegin;
    const std::size_t from = document.find(begin);
    // The end marker counts only after the begin marker. When the first search fails the second is
    // skipped and gives the same npos, so one test covers both.
    const std::size_t to = from == std::string::npos ? from : document.find(kTableEnd, from);
    if (to == std::string::npos) {
        return std::nullopt;
    }
    return document.substr(0, from + begin.size()) + "\n" + table + "\n" + document.substr(to);
}

Record ExeSizeRecord(const std::string& path, std::uintmax_t bytes) {
    // One byte over the bound, 102401, gives 100.0009765625 KiB: far beyond the tolerance, yet
    // shown as 100.0, so the byte count beside it is what tells the two apart.
    const double kib = static_cast<double>(bytes) / 1024.0;
    return Record{
        .key = "footprint.exe_size",
        .figure = "Stripped i686 exe size (static)",
        .value = kib,
        .unit = "KiB",
        .shown = Fixed(kib, 1) + " KiB (" + std::to_string(bytes) + " bytes)",
        .target = "<= 100 KiB",
        .limit = 100,
        .reference = "-",
        .note = path,
    };
}

Record ImportsRecord(const std::string& objdump) {
    std::vector<std::string> dlls;
    std::istringstream lines(objdump);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        std::string second;
        std::string name;
        // Needs the words in first and second place, so a line such as "The DLL Name: table" is
        // passed over.
        if (words >> first >> second >> name && first == "DLL" && second == "Name:") {
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            dlls.push_back(name);
        }
    }
    std::sort(dlls.begin(), dlls.end());
    std::string all;
    std::string beyond;
    int extra = 0;
    for (const std::string& dll : dlls) {
        all += (all.empty() ? "" : " ") + dll;
        if (std::find(std::begin(kSystemDlls), std::end(kSystemDlls), dll) ==
            std::end(kSystemDlls)) {
            beyond += (beyond.empty() ? "" : " ") + dll;
            ++extra;
        }
    }
    return Record{
        .key = "footprint.imports",
        .figure = "Imported DLLs of the i686 exe",
        .value = static_cast<double>(extra),
        .unit = "DLLs beyond the system's",
        .shown = all,
        .target = "system DLLs only: kernel32 user32 ddraw msvcrt",
        .limit = 0,
        .reference = "-",
        .note = beyond.empty() ? "" : "beyond the system: " + beyond,
    };
}

std::vector<Record> AsI686(const std::vector<Record>& records) {
    const std::string exact = "exact.";
    std::vector<Record> named;
    // Taken by copy because the fields are rewritten. exact.lost.round_trips becomes
    // exact.i686.lost.round_trips, which still starts with "exact.", so Judge counts it; records
    // of other kinds are dropped.
    for (Record record : records) {
        if (record.key.starts_with(exact)) {
            record.key = "exact.i686." + record.key.substr(exact.size());
            record.figure = "i686 manager (emulated, no3d): " + record.figure;
            named.push_back(std::move(record));
        }
    }
    return named;
}

std::vector<Record> HostCallRows(const std::vector<Record>& records) {
    std::vector<Record> rows;
    // The states lead, not the records: a record for a state not in the list is passed over, and
    // the first of several with one key wins.
    for (const SteadyState& state : kSteadyStates) {
        const std::string key = std::string("exact.") + state.key + ".host_calls";
        const auto found = std::find_if(records.begin(), records.end(),
                                        [&](const Record& record) { return record.key == key; });
        if (found != records.end()) {
            rows.push_back(*found);
            continue;
        }
        // Value and limit keep their defaults, which Decide gives as None. The key starts with
        // "exact.", so Judge fails the run over a state that was not measured.
        rows.push_back(Record{
            .key = key,
            .figure = std::string("Platform calls per tick (host, simulated desktop), ") +
                      state.label + ": manager",
            .unit = "calls",
            .shown = "n/a",
            .target = "<= reference",
            .reference = "-",
            .note = "not measured: see build/bench/calls.log",
        });
    }
    return rows;
}

Outcome Judge(int driver_status, int i686_status, std::size_t wine_records,
              const std::vector<Record>& rows) {
    // The first cause found is the one reported; the rows are looked at only when both statuses
    // are 0 and Wine gave records.
    if (driver_status != 0) {
        return {1,
                {"bench: the driver under Wine failed (exit code " + std::to_string(driver_status) +
                 ")"}};
    }
    if (i686_status != 0) {
        return {1,
                {"bench: the driver failed for the i686 manager (exit code " +
                 std::to_string(i686_status) + ")"}};
    }
    if (wine_records == 0) {
        return {1, {"bench: the driver under Wine gave no figures"}};
    }
    Outcome outcome;
    for (const Record& row : rows) {
        // Testing for anything but Met catches None too, so an exact figure that was not taken
        // fails the run like a miss.
        if (row.key.starts_with("exact.") && Decide(row) != Verdict::Met) {
            outcome.lines.push_back("  " + Cell(row.figure) + ": " + Cell(row.shown) + " (target " +
                                    Cell(row.target) + ", " + Cell(row.reference) + ")");
        }
    }
    if (!outcome.lines.empty()) {
        outcome.lines.insert(outcome.lines.begin(),
                             "bench: exact figures that missed their target or were not taken:");
        outcome.status = 1;
    }
    return outcome;
}

}  // namespace tolvera::bench
