// Exact figures: for the manager and the reference poller in each steady state, the Wine
// server round trips of a tick, counted in strace's trace of the program's process, and the
// messages that reach the game window from other threads, counted by the stand-in game
// itself. The request codes are learnt first from the idle program.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/fake_ddraw.h"
#include "common/manager.h"
#include "exact/server_requests.h"
#include "wine/driver.h"
#include "wine/trace_request.h"

namespace tolvera::bench {
namespace {

using wine::ChildProcess;
using wine::GameReading;

// Long enough for a hundred ticks and more.
constexpr DWORD kShortestTraceMs = 1000;

// Requests and messages are gathered in separate steps and can fail separately. `problem` says
// why, and a row can still use the half that succeeded.
struct ExactRun {
    std::optional<std::vector<ServerRequest>> requests;
    int main_thread = 0;
    std::optional<std::uint32_t> messages;  // over `seconds`
    double seconds = 0;
    std::string problem;
    bool valid() const { return requests.has_value() && messages.has_value(); }
};

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Manager:
            return "manager";
        case Kind::Reference:
            return "reference";
        case Kind::Idle:
            return "idle";
    }
    return "?";
}

// The program of `kind` for `state`: in the lost level, the copy beside the test-only
// ddraw.dll.
const std::wstring& ProgramFor(const Options& options, const SteadyState& info, Kind kind) {
    const bool lost = info.state == State::LevelLost;
    if (kind == Kind::Manager) {
        return lost ? options.fake_manager : options.manager;
    }
    return lost ? options.fake_poller : options.poller;
}

// Counts the messages first and traces the process afterwards, so that the slowdown strace causes
// does not fall into the message count. The order of the setup matters too: the control block
// exists before the program, because its environment is handed over at the start.
ExactRun RunExact(Bench& bench, const SteadyState& info, Kind kind) {
    ExactRun run;
    const Options& options = bench.options();
    wine::Standin game;
    if (!bench.ResetDisplay() || !bench.StartGame(game, SignalArgument(info))) {
        run.problem = "the stand-in did not start";
        return run;
    }
    wine::GameWatch watch([&game] { return game.Read(); });
    const bool lost = info.state == State::LevelLost;
    const wine::FakeDdraw control = lost ? wine::FakeDdraw::Create() : wine::FakeDdraw{};
    if (lost && !control) {
        run.problem = "no control block for the test-only ddraw.dll";
        return run;
    }
    const std::string tag = bench.NextTag();
    std::optional<ChildProcess> process =
        StartCandidate(bench, info, kind, ProgramFor(options, info, kind),
                       lost ? control.Environment() : wine::EnvironmentChanges{}, watch, tag);
    const int pid = process ? bench.FindPid(tag) : 0;
    if (pid == 0) {
        run.problem = process ? "no Unix process" : "the state was not reached";
        return run;
    }
    if (lost) {
        // The loss is switched on only after the program has started and been found, so it reaches
        // the state with a working level. The pause that follows keeps the change itself out of
        // the count.
        control->test_level_count = wine::kEveryCall;
        control->test_level_result = DDERR_NOEXCLUSIVEMODE;
    }
    PumpFor(kSettleMs);
    const auto in_state = [&] {
        const std::optional<GameReading> reading = watch.Read();
        return reading.has_value() && InState(bench.states(), info.state, *reading);
    };
    // The game keeps a running total, so the count is a difference: 12 before and 15 after gives 3
    // messages.
    const std::optional<GameReading> before = watch.Read();
    const double start = NowMs();
    PumpFor(options.window_ms);
    const std::optional<GameReading> after = watch.Read();
    // The measured time is stored instead of window_ms, because the rate in MessageRow has to
    // match the span actually waited.
    run.seconds = (NowMs() - start) / 1000.0;
    if (before && after && in_state()) {
        run.messages = after->sent_messages - before->sent_messages;
    }
    // From the tag "--bench-run=7" only the "7" is used. As each run gets a new number, a repeated
    // run does not share its trace name with the first.
    const std::string name =
        std::string(info.key) + "-" + KindName(kind) + "-" + tag.substr(tag.find('=') + 1);
    // A short window_ms is raised for the trace: 200 becomes 1000, while 3000 stays as it is.
    run.requests = TraceRequests(options.traces, name, pid,
                                 std::max(options.window_ms, kShortestTraceMs), run.problem);
    // On Linux the main thread's id equals the process id, which lets CountTicks and LearnCodes
    // tell that thread from the others.
    run.main_thread = pid;
    // Dropping the messages makes valid() false, so that RunExactTwice tries the run again.
    if (!in_state()) {
        run.problem = "the state was lost";
        run.messages.reset();
    }
    // Zero tests mean that the program never asked the substitute ddraw.dll for its level, so the
    // trace does not show the lost level and is dropped.
    if (lost && control->tests == 0) {
        run.problem = "the test-only ddraw.dll was not loaded";
        run.requests.reset();
    }
    process->Kill();
    game.Process().Kill();
    return run;
}

// The second run replaces the first entirely, even if it fails as well; its `problem` then ends up
// in the row's note.
ExactRun RunExactTwice(Bench& bench, const SteadyState& info, Kind kind) {
    Progress("bench: exact figures, %s", info.label);
    std::fprintf(stderr, ", %s\n", KindName(kind));
    ExactRun run = RunExact(bench, info, kind);
    if (!run.valid()) {
        std::fprintf(stderr, "bench: %s, %s: %s; once more\n", KindName(kind), info.label,
                     run.problem.c_str());
        run = RunExact(bench, info, kind);
    }
    return run;
}

// An exact 4 is shown as "4", but an average of 4.04 as "4.0", so the decimal tells that the ticks
// were not all alike.
std::string Shown(double per_tick) {
    const bool whole = per_tick == static_cast<double>(static_cast<long long>(per_tick));
    return Fixed(per_tick, whole ? 0 : 1);
}

// The range is given only when ticks differ: 120 ticks of 4 to 6 requests read "120 ticks, 4 to 6
// requests a tick with its wait".
std::string Describe(const TickCount& count) {
    std::string text = std::to_string(count.ticks) + " ticks";
    if (!count.Uniform()) {
        text += ", " + std::to_string(count.fewest) + " to " + std::to_string(count.most) +
                " requests a tick with its wait";
    }
    if (count.other_threads > 0) {
        text += ", " + std::to_string(count.other_threads) + " from other threads";
    }
    return text;
}

Record RoundTripRow(const SteadyState& info, const std::optional<RequestCodes>& codes,
                    const std::string& codes_note, const ExactRun& manager,
                    const ExactRun& reference) {
    // Missing codes are reported before a missing trace, since without them no trace can be split
    // into ticks. Each program has its own `why`, so one can fail while the other is still
    // counted.
    const auto count = [&](const ExactRun& run, std::string& why) -> std::optional<TickCount> {
        if (!codes || !run.requests) {
            why = !codes ? "no request codes: " + codes_note : run.problem;
            return std::nullopt;
        }
        return CountTicks(*run.requests, run.main_thread, *codes, why);
    };
    std::string manager_why;
    std::string reference_why;
    const std::optional<TickCount> mine = count(manager, manager_why);
    const std::optional<TickCount> theirs = count(reference, reference_why);
    Record row;
    row.key = std::string("exact.") + info.key + ".round_trips";
    row.figure = std::string("Wine server round trips per tick, ") + info.label + ": manager";
    row.value = mine ? mine->PerTick() : NAN;
    row.unit = "requests";
    row.shown = mine ? Shown(mine->PerTick()) : "n/a";
    row.target = "<= reference";
    row.reference_value = theirs ? theirs->PerTick() : NAN;
    row.reference = "reference " + (theirs ? Shown(theirs->PerTick()) : "n/a");
    // The manager is held against the reference of the same state, not a fixed number. Without a
    // reference count the limit is NaN.
    row.limit = row.reference_value;
    row.note = "manager " + (mine ? Describe(*mine) : manager_why) + "; reference " +
               (theirs ? Describe(*theirs) : reference_why) + "; " + codes_note;
    return row;
}

Record MessageRow(const SteadyState& info, const ExactRun& manager, const ExactRun& reference) {
    // 6 messages in 3 s give 2 per second. A run without a count gives NaN rather than 0, which
    // would read as meeting the target.
    const auto per_second = [](const ExactRun& run) {
        return run.messages ? *run.messages / run.seconds : NAN;
    };
    const auto counted = [](const ExactRun& run) {
        return run.messages ? std::to_string(*run.messages) + " in " + Fixed(run.seconds, 2) + " s"
                            : "not counted: " + run.problem;
    };
    const double reference_per_second = per_second(reference);
    return Record{
        .key = std::string("exact.") + info.key + ".messages",
        .figure =
            std::string("Messages sent to the game window per second, ") + info.label + ": manager",
        .value = per_second(manager),
        .unit = "messages/s",
        .shown = Fixed(per_second(manager), 1),
        .target = "0",
        .limit = 0,
        .reference = "reference " + Fixed(reference_per_second, 1),
        .reference_value = reference_per_second,
        .note = "counted by the stand-in: manager " + counted(manager) + ", reference " +
                counted(reference),
    };
}

// The idle program's windowed run, twice at most.
std::optional<RequestCodes> LearnFromIdle(Bench& bench, std::string& note) {
    // Each attempt may itself run the program twice, so there are up to four runs. A new attempt
    // is made when there is no trace and also when LearnCodes finds no codes in it. `note` keeps
    // the text of the last attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ExactRun idle = RunExactTwice(bench, kSteadyStates[0], Kind::Idle);
        note = idle.problem;
        if (idle.requests) {
            if (auto codes = LearnCodes(*idle.requests, idle.main_thread, note)) {
                return codes;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

void MeasureExact(Bench& bench, RecordFile& rows) {
    std::string codes_note;
    // The codes are needed before a trace can be counted. If they cannot be learnt, the loop still
    // runs: the message rows do not depend on them, and the round-trip rows show "n/a" with the
    // reason.
    const std::optional<RequestCodes> codes = LearnFromIdle(bench, codes_note);
    codes_note = "request codes from the idle timer: " + codes_note;
    for (const SteadyState& info : kSteadyStates) {
        if (!Wanted(bench.options(), info)) {
            continue;
        }
        // In the lost level both programs run as their copies beside the test-only ddraw.dll.
        std::optional<wine::ScopedDllOverride> manager_override;
        std::optional<wine::ScopedDllOverride> poller_override;
        // The overrides must be in place before the copies are started. They belong to this pass
        // of the loop, so they end before the next state begins.
        if (info.state == State::LevelLost) {
            manager_override.emplace(bench.options().fake_manager);
            poller_override.emplace(bench.options().fake_poller);
        }
        const ExactRun manager = RunExactTwice(bench, info, Kind::Manager);
        const ExactRun reference = RunExactTwice(bench, info, Kind::Reference);
        rows.Add(RoundTripRow(info, codes, codes_note, manager, reference));
        rows.Add(MessageRow(info, manager, reference));
    }
    // Puts the desktop's mode back after the last game, which may have been killed while
    // fullscreen.
    bench.ResetDisplay();
}

}  // namespace tolvera::bench
