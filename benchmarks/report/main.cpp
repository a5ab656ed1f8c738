// Makes the benchmark's report from the records its producers wrote (scripts/bench.sh calls
// it last): prints the table, writes results.json and results.md, puts the table into the
// benchmark document when asked, and ends with the run's verdict as its exit code.
#include <sched.h>
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "report/report.h"

namespace {

using namespace tolvera::bench;

// Text options stay empty when their flag is not given. An empty path yields no records, so
// leaving out --wine makes Judge fail the run, and leaving out --calls makes every host calls row
// one that was not measured.
struct Options {
    std::string out;
    std::string mode = "full";
    bool partial = false;  // --states or --sections narrowed the run
    std::string alloc;
    std::string exe;
    std::string objdump;
    std::string wine;
    std::string i686;
    std::string calls;
    std::string update_doc;
    int driver_status = 0;
    int i686_status = 0;
};

// Splits each argument at its first '=', so a value may hold more of them: --out=a=b gives the
// name --out and the value a=b. A flag given twice keeps the later value.
bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const std::string value(equals == std::string_view::npos ? "" : arg.substr(equals + 1));
        std::string* text = name == "--out"          ? &options.out
                            : name == "--mode"       ? &options.mode
                            : name == "--alloc"      ? &options.alloc
                            : name == "--exe"        ? &options.exe
                            : name == "--objdump"    ? &options.objdump
                            : name == "--wine"       ? &options.wine
                            : name == "--i686"       ? &options.i686
                            : name == "--calls"      ? &options.calls
                            : name == "--update-doc" ? &options.update_doc
                                                     : nullptr;
        // A bare --out matches a name but has no '=', so it falls through to the refusal below;
        // --out= passes here and is refused at the end, where an empty directory does not count.
        if (text != nullptr && equals != std::string_view::npos) {
            *text = value;
        } else if (name == "--driver-status" || name == "--i686-status") {
            (name == "--driver-status" ? options.driver_status : options.i686_status) =
                std::atoi(value.c_str());
        } else if (arg == "--partial") {
            options.partial = true;
        } else {
            return false;
        }
    }
    return !options.out.empty() && (options.mode == "smoke" || options.mode == "full");
}

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

std::string Machine() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Counts the CPUs this process may run on, which taskset or a container's CPU set can make
    // fewer than the machine has; 0 stands for a failed call.
    const int count = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::string model = "unknown CPU";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        const std::size_t colon = line.find(": ");
        // Linux repeats the model for each CPU, so the first is enough; where no line names one,
        // "unknown CPU" stays.
        if (line.starts_with("model name") && colon != std::string::npos) {
            model = line.substr(colon + 2);
            break;
        }
    }
    // Zeroed first, so that a failed uname leaves empty strings rather than stray bytes.
    utsname system{};
    uname(&system);
    return std::to_string(count) + " CPUs, " + model + ", " + system.sysname + " " + system.release;
}

// A file that cannot be opened reads as empty text; for the benchmark document that means no
// markers, so it is left as it is.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WriteAll(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Flushing before the test brings out an error, such as a full disk, that buffered text would
    // hide until the file closes.
    return static_cast<bool>(file.flush());
}

// Lines that are no record are told on the error stream and do not change the exit code by
// themselves.
std::vector<Record> Read(const std::string& path) {
    std::vector<std::string> errors;
    std::vector<Record> records = path.empty() ? std::vector<Record>{} : ReadRecords(path, errors);
    for (const std::string& error : errors) {
        std::cerr << "bench: a line that is no record, left out: " << error << "\n";
    }
    return records;
}

void Append(std::vector<Record>& rows, const std::vector<Record>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::cerr << "usage: tolvera_bench_report --out=DIR [--mode=smoke|full] [--partial] "
                     "[--alloc=FILE] [--exe=EXE --objdump=FILE] [--wine=FILE] [--i686=FILE] "
                     "[--calls=FILE] [--driver-status=N] [--i686-status=N] [--update-doc=MD]\n";
        return 2;
    }
    Report report{.when = Now(), .machine = Machine(), .mode = options.mode, .rows = {}};
    Append(report.rows, Read(options.alloc));
    std::error_code error;
    if (!options.exe.empty() && std::filesystem::is_regular_file(options.exe, error)) {
        report.rows.push_back(ExeSizeRecord(options.exe, std::filesystem::file_size(options.exe)));
        report.rows.push_back(ImportsRecord(ReadAll(options.objdump)));
    }
    // Kept apart as well as appended, because Judge needs to know how many records came from this
    // source alone.
    const std::vector<Record> wine = Read(options.wine);
    Append(report.rows, wine);
    Append(report.rows, AsI686(Read(options.i686)));
    Append(report.rows, HostCallRows(Read(options.calls)));

    // Printed before the files are written, so the figures are seen even when the directory cannot
    // be written.
    std::cout << Table(report);
    const std::string json = options.out + "/results.json";
    const std::string md = options.out + "/results.md";
    const std::string markdown = Markdown(report);
    if (!WriteAll(json, Json(report)) || !WriteAll(md, markdown)) {
        std::cerr << "bench: cannot write " << json << " and " << md << "\n";
        return 1;
    }
    std::cout << "\nbench: written " << json << " and " << md << "\n";

    if (!options.update_doc.empty()) {
        if (options.mode == "smoke" || options.partial) {
            std::cerr << "bench: only a full run of everything goes into " << options.update_doc
                      << "\n";
        } else if (const std::optional<std::string> updated =
                       ReplaceTable(ReadAll(options.update_doc), markdown)) {
            if (!WriteAll(options.update_doc, *updated)) {
                std::cerr << "bench: cannot write " << options.update_doc << "\n";
                return 1;
            }
            std::cout << "bench: " << options.update_doc << "'s table updated\n";
        } else {
            std::cerr << "bench: " << options.update_doc << " has no table markers (" << kTableBegin
                      << ", " << kTableEnd << "); left as it is\n";
        }
    }

    // Judged last, so a failing run still leaves its table and files behind. Exit code 2 is for
    // wrong arguments, 1 for a failed write or verdict.
    const Outcome outcome =
        Judge(options.driver_status, options.i686_status, wine.size(), report.rows);
    // Without the flush, buffered table text could come out after the verdict lines when both
    // streams go to one place.
    std::cout.flush();
    for (const std::string& line : outcome.lines) {
        std::cerr << line << "\n";
    }
    return outcome.status;
}
