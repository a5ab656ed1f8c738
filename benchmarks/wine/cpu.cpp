// CPU: each program runs alone beside a fresh stand-in game in the same state, the manager,
// the reference poller and the idle program in turn; its process time is read from the Linux
// side, with the wineserver time it causes.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/manager.h"
#include "wine/driver.h"
#include "wine/linux_proc.h"

namespace tolvera::bench {
namespace {

using wine::ChildProcess;
using wine::GameReading;
using wine::GameState;

// The numeric limit of the ratio row. That row also spells out 1.10 as text in its target, so the
// two have to be changed together.
constexpr double kRatioTarget = 1.10;

struct KindInfo {
    Kind kind;
    const char* name;
};
// The order must match enum Kind: the names here and StateFigures::of are looked up by the enum's
// value, while MeasureCpu fills its arrays by position in this table.
constexpr KindInfo kKinds[] = {
    {Kind::Manager, "manager"}, {Kind::Reference, "reference"}, {Kind::Idle, "idle timer"}};
constexpr std::size_t kKindCount = std::size(kKinds);

struct CandidateRun {
    Usage usage;
    Usage none;  // the same span before the program starts, with the game alone
    // Stays false on an early return or a failed check, so a run counts only when it went through
    // to the end.
    bool valid = false;
    std::uint64_t peak_kib = 0;
    std::uint64_t peak_working_set = 0;
    // The server's time that the program itself causes, and the program's total.
    double Caused() const { return usage.server - none.server; }
    // With 1.5 % of server time during the run, 0.4 % with the game alone and 0.8 % for the
    // process, Caused() is 1.1 and Total() is 1.9. Noise between the two windows can make Caused()
    // negative.
    double Total() const { return usage.process + Caused(); }
};

// One program kind's figures over the valid rounds of one state.
struct KindFigures {
    std::vector<double> totals;
    std::vector<double> processes;
    std::vector<double> servers;
};

struct StateFigures {
    std::array<KindFigures, kKindCount> kinds;
    // A counted round adds one ratio here and one entry to the lists of each kind; a round left
    // out only raises `invalid`. The size of this list is therefore the number of rounds counted.
    std::vector<double> ratios;  // manager / reference, per round
    int invalid = 0;             // rounds left out
    const KindFigures& of(Kind kind) const { return kinds[static_cast<std::size_t>(kind)]; }
};

// Measures the game alone first, then starts the program and measures again over a window of the
// same length, so that the two server figures can be subtracted. A failure is reported through
// `valid`, and MeasureCpu decides whether to repeat the run.
CandidateRun RunCandidate(Bench& bench, const SteadyState& info, Kind kind) {
    CandidateRun run;
    wine::Standin game;
    if (!bench.ResetDisplay() || !bench.StartGame(game, SignalArgument(info))) {
        std::fprintf(stderr, "bench: the stand-in did not start\n");
        return run;
    }
    // The callback refers to `game`, so `watch` is declared after it and destroyed before it.
    wine::GameWatch watch([&game] { return game.Read(); });
    // The server's time with the game alone, to tell what the program itself causes.
    PumpFor(kSettleMs);
    // Pid 0 means that no program is measured yet; only the server figure of this baseline is used
    // later.
    run.none = bench.Measure(0, bench.options().window_ms);
    const std::string tag = bench.NextTag();
    // The reference and the idle timer are the same executable; StartCandidate adds the argument
    // that makes it idle.
    const std::wstring& program =
        kind == Kind::Manager ? bench.options().manager : bench.options().poller;
    std::optional<ChildProcess> process =
        StartCandidate(bench, info, kind, program, {}, watch, tag);
    const bool ready = process.has_value();
    const int pid = ready ? bench.FindPid(tag) : 0;
    if (pid != 0) {
        PumpFor(kSettleMs);
    }
    const auto in_state = [&] {
        const std::optional<GameReading> reading = watch.Read();
        return reading.has_value() && InState(bench.states(), info.state, *reading);
    };
    // The state is checked before and after the window, because a figure taken while the game was
    // in another state could not be compared with the other programs' figures.
    if (pid != 0 && in_state()) {
        run.usage = bench.Measure(pid, bench.options().window_ms);
        // NaN marks a figure for which one of its two CPU readings was missing.
        run.valid = in_state() && !std::isnan(run.usage.process) && !std::isnan(run.usage.server);
        // Both peaks have to be read while the process still lives, so before the Kill below. If
        // GetProcessMemoryInfo fails, the working set stays 0 and cannot win the std::max in
        // MeasureCpu.
        run.peak_kib = PeakResidentKib(pid);
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof(counters);
        if (GetProcessMemoryInfo(process->Handle(), &counters, sizeof(counters))) {
            run.peak_working_set = counters.PeakWorkingSetSize;
        }
    } else {
        std::fprintf(stderr, "bench: %s, %s: the run did not reach its state (%s)\n",
                     kKinds[static_cast<std::size_t>(kind)].name, info.label,
                     !ready     ? "not ready"
                     : pid == 0 ? "no Unix process"
                                : "state lost");
    }
    // Caused() subtracts the baseline, so a run without one has no usable total either.
    run.valid = run.valid && !std::isnan(run.none.server);
    if (process.has_value()) {
        process->Kill();
    }
    game.Process().Kill();
    return run;
}

// The value is the median of the per-round totals, while the note gives the medians of the two
// parts, which need not add up to it. Process 1, 2, 9 with server 5, 1, 2 gives totals 6, 3, 11
// and a median of 6, but the parts' medians are 2 + 2.
void AddCpuRows(RecordFile& rows, const SteadyState& info, const StateFigures& figures) {
    const KindFigures& manager_figures = figures.of(Kind::Manager);
    const KindFigures& reference_figures = figures.of(Kind::Reference);
    const KindFigures& idle_figures = figures.of(Kind::Idle);
    const double manager = Median(manager_figures.totals);
    const double reference = Median(reference_figures.totals);
    const double idle = Median(idle_figures.totals);
    const std::string runs =
        std::to_string(figures.ratios.size()) + " rounds" +
        (figures.invalid > 0 ? ", " + std::to_string(figures.invalid) + " left out" : "");
    rows.Add(Record{
        .key = std::string("cpu.") + info.key + ".manager",
        .figure = std::string("CPU, ") + info.label + ": manager (process + server)",
        .value = manager,
        .unit = "% core",
        .shown = Fixed(manager, 2) + " % core",
        .target = "-",
        .reference = "reference " + Fixed(reference, 2) + ", idle timer " + Fixed(idle, 2),
        .reference_value = reference,
        .note = "process " + Fixed(Median(manager_figures.processes), 2) + " + server " +
                Fixed(Median(manager_figures.servers), 2) + "; reference " +
                Fixed(Median(reference_figures.processes), 2) + " + " +
                Fixed(Median(reference_figures.servers), 2) + "; idle " +
                Fixed(Median(idle_figures.processes), 2) + " + " +
                Fixed(Median(idle_figures.servers), 2) + "; " + runs,
    });

    Record ratio;
    ratio.key = std::string("cpu.") + info.key + ".ratio";
    ratio.figure = std::string("CPU ratio manager / reference, ") + info.label;
    // Each ratio compares programs run in the same round, so a load that slows a whole round
    // largely cancels out. Manager 2, 3, 4 against reference 1, 3, 2 gives ratios 2, 1, 2 and a
    // median of 2, where dividing the medians would give 1.5.
    ratio.value = Median(figures.ratios);
    ratio.shown = Fixed(ratio.value, 2);
    ratio.target = "<= 1.10";
    ratio.reference_value = 1.0;
    ratio.reference = "idle / reference " + Fixed(idle / reference, 2);
    ratio.limit = kRatioTarget;
    ratio.note = "median of per-round ratios, " + runs + "; over idle: manager +" +
                 Fixed(manager - idle, 2) + ", reference +" + Fixed(reference - idle, 2);
    rows.Add(ratio);
}

// The peaks over every CPU run: the Unix side's resident set (KiB) of the manager and of the
// reference poller, and the working set (bytes) Wine reports for the manager.
Record MemoryRow(std::uint64_t manager_kib, std::uint64_t manager_working_set,
                 std::uint64_t reference_kib) {
    const double manager = static_cast<double>(manager_kib) / 1024.0;
    const double reference = static_cast<double>(reference_kib) / 1024.0;
    return Record{
        .key = "memory.peak_working_set",
        .figure = "Peak working set under Wine, manager (VmHWM)",
        .value = manager,
        .unit = "MiB",
        .shown = Fixed(manager, 1) + " MiB",
        .target = "-",
        .reference = "reference poller " + Fixed(reference, 1) + " MiB",
        .reference_value = reference,
        .note = "largest of all CPU runs; GetProcessMemoryInfo reports " +
                Fixed(static_cast<double>(manager_working_set) / 1048576.0, 1) + " MiB",
    };
}

}  // namespace

void MeasureCpu(Bench& bench, RecordFile& rows) {
    const Options& options = bench.options();
    // The peaks live outside the loop over the states because the single memory row covers them
    // together.
    std::uint64_t manager_peak = 0;
    std::uint64_t manager_working_set = 0;
    std::uint64_t reference_peak = 0;
    for (const SteadyState& info : kSteadyStates) {
        if (!CpuMeasured(info.state) || !Wanted(options, info)) {
            continue;
        }
        StateFigures figures;
        for (int round = 0; round < options.rounds; ++round) {
            Progress("bench: CPU, %s", info.label);
            std::fprintf(stderr, ", round %d of %d\n", round + 1, options.rounds);
            std::array<CandidateRun, kKindCount> runs;
            // The order turns from round to round, so that no program always runs first.
            for (std::size_t i = 0; i < kKindCount; ++i) {
                // With three kinds, round 0 runs them as 0, 1, 2, round 1 as 1, 2, 0 and round 2
                // as 2, 0, 1. Results are stored under k, so the order of running does not affect
                // the lookups below.
                const std::size_t k = (static_cast<std::size_t>(round) + i) % kKindCount;
                runs[k] = RunCandidate(bench, info, kKinds[k].kind);
                if (!runs[k].valid) {
                    // One repeat only, and its result replaces the first run whether or not it is
                    // valid.
                    runs[k] = RunCandidate(bench, info, kKinds[k].kind);
                }
            }
            // One invalid program drops the whole round, so that the medians of the three kinds
            // rest on the same rounds.
            if (!std::all_of(runs.begin(), runs.end(),
                             [](const CandidateRun& run) { return run.valid; })) {
                ++figures.invalid;
                continue;
            }
            for (std::size_t k = 0; k < kKindCount; ++k) {
                figures.kinds[k].totals.push_back(runs[k].Total());
                figures.kinds[k].processes.push_back(runs[k].usage.process);
                figures.kinds[k].servers.push_back(runs[k].Caused());
            }
            const CandidateRun& manager = runs[static_cast<std::size_t>(Kind::Manager)];
            const CandidateRun& reference = runs[static_cast<std::size_t>(Kind::Reference)];
            figures.ratios.push_back(manager.Total() / reference.Total());
            // Only counted rounds get this far, so the peaks of a round left out do not enter the
            // memory row.
            manager_peak = std::max(manager_peak, manager.peak_kib);
            manager_working_set = std::max(manager_working_set, manager.peak_working_set);
            reference_peak = std::max(reference_peak, reference.peak_kib);
        }
        AddCpuRows(rows, info, figures);
    }
    rows.Add(MemoryRow(manager_peak, manager_working_set, reference_peak));
}

}  // namespace tolvera::bench
