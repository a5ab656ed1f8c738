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
    std::wstring states = L"windowed,front_top0,front_top1,hidden,lost";
};

// Whether `name` is one of the comma-separated items of `list`.
bool Listed(const std::wstring& list, const char* name);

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

// The game's steady states: the CPU is measured in the first four, the exact figures in all.
enum class State { Windowed, TopZero, TopOne, Hidden, LevelLost };

struct StateInfo {
    State state;
    const char* key;
    const char* label;
    const wchar_t* signal;
    const wchar_t* poller;
};

inline constexpr StateInfo kStates[] = {
    {State::Windowed, "windowed", "linked, windowed", L"--signal=0,7", L"windowed"},
    {State::TopZero, "front_top0", "fullscreen in front, top 0", L"--signal=1,0", L"top0"},
    {State::TopOne, "front_top1", "fullscreen in front, top 1", L"--signal=1,1", L"top1"},
    {State::Hidden, "hidden", "hidden", L"--signal=1,7", L"hidden"},
};
// Fullscreen, with the test-only ddraw.dll answering every level test DDERR_NOEXCLUSIVEMODE.
inline constexpr StateInfo kLostState{State::LevelLost, "lost", "level lost", L"--signal=1,7",
                                      L"lost"};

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
std::optional<wine::ChildProcess> StartCandidate(Bench& bench, const StateInfo& info, Kind kind,
                                                 const std::wstring& program,
                                                 const wine::EnvironmentChanges& environment,
                                                 wine::GameWatch& watch, const std::string& tag);

void MeasureCpu(Bench& bench, RowFile& rows);
void MeasureReactions(Bench& bench, RowFile& rows);
void MeasureLostLevel(Bench& bench, RowFile& rows);
void MeasureExact(Bench& bench, RowFile& rows);

}  // namespace tolvera::bench
