/*
 * Starts the measured programs, brings the game into a steady state and reads CPU time over a
 * window. Bench::Prepare has to succeed first, since it finds the wineserver that Measure reads
 * and the desktop mode against which states are judged. A run then resets the display, starts the
 * game, calls StartCandidate with a fresh tag, and uses that tag to find the Unix process whose
 * pid goes to Measure. Failures come back as false, 0, an empty optional or NaN, and the caller
 * decides what to do with them.
 */
#include "wine/driver.h"

#include <cstdio>

#include "common/manager.h"
#include "common/readings.h"
#include "core/identities.h"
#include "wine/linux_proc.h"
#include "wine/poller_protocol.h"

namespace tolvera::bench {

// The added commas make only whole items match: in "cpu,lost" the name "cpu" is found as ",cpu,",
// but "cp" is not. Spaces are not trimmed, so "cpu, lost" does not list "lost".
bool Listed(const std::wstring& list, const char* name) {
    const std::wstring wanted = L"," + wine::Widen(name) + L",";
    return (L"," + list + L",").find(wanted) != std::wstring::npos;
}

// Only differences between two calls mean something. At a frequency of 10,000,000 a count of
// 25,000 gives 2.5 ms; the division is done in floating point to keep the fraction.
double NowMs() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency);
}

// `format` goes straight to fprintf, so it must contain exactly one %s and no other conversion.
void Progress(const char* format, const std::string& text) {
    std::fprintf(stderr, format, text.c_str());
    std::fflush(stderr);
}

void PumpFor(DWORD span_ms) {
    const double deadline = NowMs() + span_ms;
    for (double now = NowMs(); now < deadline; now = NowMs()) {
        // The cast cuts off the fraction, so with 0.4 ms left the timeout would be 0 and the loop
        // would spin until the deadline. Adding 1 makes it sleep.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now) + 1,
                                  QS_ALLINPUT);
        MSG message;
        // The queue is emptied completely, because the wait does not return for messages that were
        // already there when the queue was last looked at.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

bool Bench::Prepare() {
    // Returns to the registry's display mode before the states are set up, so that a mode left
    // over from an earlier program is not taken for the desktop's.
    ChangeDisplaySettingsW(nullptr, 0);
    states_ = wine::GameStates::OfThisDesktop();
    server_pid_ = Wineserver(PrefixProcesses(options_.prefix));
    if (server_pid_ == 0) {
        std::fprintf(stderr, "bench: no wineserver found for the prefix %s\n",
                     options_.prefix.c_str());
        return false;
    }
    // On a desktop as wide as the game's fullscreen mode, the width could not tell the windowed
    // state from the fullscreen one.
    if (states_.desktop().width == static_cast<int>(kFullscreenWidth)) {
        std::fprintf(stderr, "bench: the desktop already is 800 wide\n");
        return false;
    }
    return true;
}

bool Bench::StartGame(wine::Standin& game, const std::wstring& arguments) const {
    std::wstring error;
    return game.Start(options_.standin, arguments, error);
}

bool Bench::ResetDisplay() const {
    ChangeDisplaySettingsW(nullptr, 0);
    return wine::WaitUntil([this] { return states_.IsDesktopMode(wine::ReadDisplay()); }, 3000);
}

// The process may not be visible on the Unix side at once, so the search repeats for up to three
// seconds; `pid` is still 0 if it never matches.
int Bench::FindPid(const std::string& tag) const {
    int pid = 0;
    wine::WaitUntil(
        [&] {
            pid = ProcessWithArgument(tag, PrefixProcesses(options_.prefix));
            return pid != 0;
        },
        3000);
    return pid;
}

bool Bench::WaitForPoller(const wine::ChildProcess& process) const {
    return wine::WaitUntil(
        [&] {
            return wine::FindProcessWindow(kPollerClass, kPollerClass, process.Id()) != nullptr;
        },
        wine::kManagerStartTimeoutMs);
}

// The growth of the CPU time is divided by the time that really passed, as PumpFor may overrun its
// span. 60,000,000 ns of CPU over 3 s is 2 %; several busy threads can exceed 100. A missing
// reading leaves its figure NaN.
Usage Bench::Measure(int pid, DWORD span_ms) const {
    const auto process_before = CpuNanoseconds(pid);
    const auto server_before = CpuNanoseconds(server_pid_);
    const double start = NowMs();
    PumpFor(span_ms);
    const auto process_after = CpuNanoseconds(pid);
    const auto server_after = CpuNanoseconds(server_pid_);
    const double wall_ns = (NowMs() - start) * 1e6;
    Usage usage;
    if (process_before && process_after) {
        usage.process = static_cast<double>(*process_after - *process_before) / wall_ns * 100;
    }
    if (server_before && server_after) {
        usage.server = static_cast<double>(*server_after - *server_before) / wall_ns * 100;
    }
    return usage;
}

std::wstring SignalArgument(const SteadyState& info) {
    return L"--signal=" + std::to_wstring(info.left) + L"," + std::to_wstring(info.top);
}

// In the windowed state the game stays where it started: no request moves it.
bool InState(const wine::GameStates& states, State state, const wine::GameReading& reading) {
    // The default also covers the lost level, in which the game is still expected to be
    // fullscreen.
    switch (state) {
        case State::Windowed:
            return states.IsDesktopMode(reading.display) && !reading.minimized && !reading.topmost;
        case State::Hidden:
            return states.IsHidden(reading);
        default:
            return states.IsFullscreen(reading);
    }
}

std::optional<wine::ChildProcess> StartCandidate(Bench& bench, const SteadyState& info, Kind kind,
                                                 const std::wstring& program,
                                                 const wine::EnvironmentChanges& environment,
                                                 wine::GameWatch& watch, const std::string& tag) {
    using wine::ChildProcess;
    using wine::GameState;
    // The manager itself moves the game, so readiness is read from the game: fullscreen first, and
    // for the hidden state a switch away after that. In the windowed state a started process is
    // enough.
    if (kind == Kind::Manager) {
        std::wstring error;
        ChildProcess process =
            wine::LaunchManager(program, wine::Widen(tag.c_str()), environment, error);
        bool ready = static_cast<bool>(process);
        if (ready && info.state != State::Windowed) {
            ready = watch.Until(bench.states().In(GameState::Fullscreen));
        }
        if (ready && info.state == State::Hidden) {
            // The request's tick ends by bringing the game to the front: a switch away
            // taken before that would be taken back at once.
            PumpFor(kSettleMs);
            bench.other().Take();
            ready = watch.Until(bench.states().In(GameState::Hidden));
        }
        return ready ? std::optional(std::move(process)) : std::nullopt;
    }
    // The poller is ready once its window exists; the game's state is not awaited here, and the
    // callers check it themselves with InState.
    if (info.state == State::Hidden) {
        bench.other().TakeForeground();
    }
    std::wstring arguments = L"--state=" + wine::Widen(info.key);
    if (kind == Kind::Idle) {
        arguments += L" --idle";
    }
    ChildProcess process =
        ChildProcess::Start(program, arguments + L" " + wine::Widen(tag.c_str()), environment);
    if (!process || !bench.WaitForPoller(process)) {
        return std::nullopt;
    }
    return process;
}

}  // namespace tolvera::bench
