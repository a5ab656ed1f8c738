// The benchmark driver, run under Wine by scripts/bench.sh: what its sections share. Each
// section (cpu.cpp, reactions.cpp, lost_level.cpp, exact.cpp) starts the stand-in game and the
// programs it measures itself and adds its figures to the row file.
#pragma once

#include <windows.h>

#include <cmath>
#include <optional>
#include <string>

#include "common/game_states.h"
#include "common/plain_window.h"
#include "common/process.h"
#include "common/standin_client.h"
#include "records/steady_states.h"
#include "wine/figures.h"

namespace tolvera::bench {

struct Options {
    std::wstring manager;
    std::wstring fake_manager;
    std::wstring standin;
    std::wstring poller;
    std::wstring fake_poller;  // the poller's copy beside the test-only ddraw.dll
    std::string prefix;
    std::string rows;
    std::wstring traces;  // the folder in which scripts/bench.sh takes trace requests
    int rounds = 5;
    DWORD window_ms = 3000;
    int samples = 60;
    int lost_rounds = 3;
    std::wstring sections = L"cpu,reaction,lost,exact";
    std::wstring states;  // empty: every steady state
};

// Whether `name` is one of the comma-separated items of `list`.
bool Listed(const std::wstring& list, const char* name);
inline bool Wanted(const Options& options, const SteadyState& info) {
    return options.states.empty() || Listed(options.states, info.key);
}

double NowMs();
void Progress(const char* format, const std::string& text);
// Handles this thread's messages for `span_ms`, waking only when one arrives: a driver that
// woke every few milliseconds would load the wineserver it measures.
void PumpFor(DWORD span_ms);

// How long a program is left alone before and after it is measured.
inline constexpr DWORD kSettleMs = 700;

// CPU in percent of one core over a window.
struct Usage {
    double process = NAN;
    double server = NAN;
};

// The stand-in's argument that leads it into `info`'s state.
std::wstring SignalArgument(const SteadyState& info);

// The programs measured beside one another.
enum class Kind { Manager, Reference, Idle };

// What every section works with: the options, the desktop's game states, another program's
// window to switch to, and the prefix's wineserver whose time the programs cause.
class Bench {
public:
    explicit Bench(Options options) : options_(std::move(options)) {}

    bool Prepare();
    const Options& options() const { return options_; }
    const wine::GameStates& states() const { return states_; }
    const wine::OtherProgram& other() const { return other_; }

    bool StartGame(wine::Standin& game, const std::wstring& arguments) const;
    bool ResetDisplay() const;
    // An argument that tells one run of a program from every other.
    std::string NextTag() { return "--bench-run=" + std::to_string(++runs_); }
    // The Unix process of the run tagged `tag`; 0 when it is not found.
    int FindPid(const std::string& tag) const;
    bool WaitForPoller(const wine::ChildProcess& process) const;
    // The CPU that process `pid` (0: none) and the wineserver take over `span_ms`.
    Usage Measure(int pid, DWORD span_ms) const;

private:
    Options options_;
    wine::GameStates states_;
    wine::OtherProgram other_;
    int server_pid_ = 0;
    int runs_ = 0;
};

// Whether the game, as it sees itself in `reading`, is in `state`.
bool InState(const wine::GameStates& states, State state, const wine::GameReading& reading);

// Starts `program`, of `kind`, beside the stand-in game watched by `watch`, with `tag` as its
// argument and `environment`, and waits until it holds the game in `info`'s state; the
// program, or empty when it did not get there.
std::optional<wine::ChildProcess> StartCandidate(Bench& bench, const SteadyState& info, Kind kind,
                                                 const std::wstring& program,
                                                 const wine::EnvironmentChanges& environment,
                                                 wine::GameWatch& watch, const std::string& tag);

void MeasureCpu(Bench& bench, RecordFile& rows);
void MeasureReactions(Bench& bench, RecordFile& rows);
void MeasureLostLevel(Bench& bench, RecordFile& rows);
void MeasureExact(Bench& bench, RecordFile& rows);

}  // namespace tolvera::bench
