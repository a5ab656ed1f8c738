// The benchmark driver, run under Wine by scripts/bench.sh. It starts the stand-in game, then
// the manager, the reference poller and the idle program one at a time in the same game
// state, and measures their CPU from the Linux side; it times the manager's reactions next to
// a program that switches the mode at once; it holds the manager in a lost cooperative level
// through the test-only ddraw.dll. Every figure goes to the row file as one line.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/fake_ddraw_control.h"
#include "common/handles.h"
#include "common/process.h"
#include "common/readings.h"
#include "common/standin_client.h"
#include "common/standin_protocol.h"
#include "core/identities.h"
#include "wine/figures.h"
#include "wine/linux_proc.h"

namespace tolvera::bench {
namespace {

using namespace tolvera::wine;  // NOLINT: the driver is built on the Wine test library

constexpr const wchar_t* kPollerClass = L"TolveraBenchPoller";
constexpr UINT kGoFullscreen = WM_APP + 1;
constexpr UINT kGoWindowed = WM_APP + 2;
constexpr UINT kHide = WM_APP + 3;
constexpr UINT kShow = WM_APP + 4;
constexpr LONG kNoExclusiveMode = static_cast<LONG>(0x887600E1);  // DDERR_NOEXCLUSIVEMODE
constexpr DWORD kStartTimeoutMs = 10000;
constexpr DWORD kActTimeoutMs = 5000;
constexpr DWORD kSettleMs = 700;
constexpr double kTickMs = static_cast<double>(kTickPeriod.count());
constexpr double kRatioTarget = 1.10;
constexpr double kLostTarget = 1.0;

struct Options {
    std::wstring manager;
    std::wstring fake_manager;
    std::wstring standin;
    std::wstring poller;
    std::string prefix;
    std::string rows;
    int rounds = 5;
    DWORD window_ms = 3000;
    int samples = 60;
    int lost_rounds = 3;
    std::wstring sections = L"cpu,reaction,lost";
    std::wstring states = L"windowed,front_top0,front_top1,hidden";
};

// Whether `name` is one of the comma-separated items of `list`.
bool Listed(const std::wstring& list, const char* name) {
    const std::wstring wanted = L"," + Widen(name) + L",";
    return (L"," + list + L",").find(wanted) != std::wstring::npos;
}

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

void Progress(const char* format, const std::string& text) {
    std::fprintf(stderr, format, text.c_str());
    std::fflush(stderr);
}

// Handles this thread's messages for `span_ms`, waking only when one arrives: a driver that
// woke every few milliseconds would load the wineserver it measures.
void PumpFor(DWORD span_ms) {
    const double deadline = NowMs() + span_ms;
    for (double now = NowMs(); now < deadline; now = NowMs()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now) + 1,
                                  QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

bool StartGame(Standin& game, const Options& options, const std::wstring& arguments) {
    std::wstring error;
    return game.Start(options.standin, arguments, error);
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Another program's window in front of the game.
class OtherWindow {
public:
    OtherWindow() {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &PlainWindowProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        window_class.lpszClassName = L"TolveraBenchOther";
        RegisterClassExW(&window_class);
        window_.reset(CreateWindowExW(0, window_class.lpszClassName, L"Another program",
                                      WS_OVERLAPPEDWINDOW, 400, 300, 320, 200, nullptr, nullptr,
                                      window_class.hInstance, nullptr));
        ShowWindow(window_.get(), SW_SHOWNORMAL);
    }
    void Take() const { SetForegroundWindow(window_.get()); }
    bool TakeAndWait() const {
        Take();
        return WaitUntil([this] { return GetForegroundWindow() == window_.get(); }, 2000);
    }

private:
    UniqueWindow window_;
};

// Makes Wine load the ddraw.dll beside programs named `exe` while it lives; Wine 8 takes
// WINEDLLOVERRIDES only from the Unix environment, so the prefix's AppDefaults carry it.
class ScopedDllOverride {
public:
    explicit ScopedDllOverride(const std::wstring& exe)
        : key_(L"Software\\Wine\\AppDefaults\\" + exe + L"\\DllOverrides") {
        const wchar_t order[] = L"native,builtin";
        set_ = RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"ddraw", REG_SZ, order,
                               sizeof(order)) == ERROR_SUCCESS;
    }
    ScopedDllOverride(const ScopedDllOverride&) = delete;
    ScopedDllOverride& operator=(const ScopedDllOverride&) = delete;
    ~ScopedDllOverride() {
        if (set_) {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"ddraw");
        }
    }
    bool Set() const { return set_; }

private:
    std::wstring key_;
    bool set_ = false;
};

enum class State { Windowed, TopZero, TopOne, Hidden };
enum class Kind { Manager, Reference, Idle };

const char* const kKindNames[] = {"manager", "reference", "idle timer"};

struct StateInfo {
    State state;
    const char* key;
    const char* label;
    const wchar_t* signal;
    const wchar_t* poller;
};

const StateInfo kStates[] = {
    {State::Windowed, "windowed", "linked, windowed", L"--signal=0,7", L"windowed"},
    {State::TopZero, "front_top0", "fullscreen in front, top 0", L"--signal=1,0", L"top0"},
    {State::TopOne, "front_top1", "fullscreen in front, top 1", L"--signal=1,1", L"top1"},
    {State::Hidden, "hidden", "hidden", L"--signal=1,7", L"hidden"},
};

// CPU in percent of one core over a window.
struct Usage {
    double process = NAN;
    double server = NAN;
};

struct CandidateRun {
    Usage usage;
    Usage none;  // the same span before the program starts, with the game alone
    bool valid = false;
    std::uint64_t peak_kib = 0;
    std::uint64_t peak_working_set = 0;
};

struct Reactions {
    std::vector<double> samples;
    int timeouts = 0;
};

class Driver {
public:
    explicit Driver(Options options) : options_(std::move(options)) {}

    bool Prepare() {
        ChangeDisplaySettingsW(nullptr, 0);
        desktop_ = ReadDisplay();
        fullscreen_ = FullscreenPlacement();
        windowed_ = WindowedPlacement();
        server_pid_ = Wineserver(PrefixProcesses(options_.prefix));
        if (server_pid_ == 0) {
            std::fprintf(stderr, "bench: no wineserver found for the prefix %s\n",
                         options_.prefix.c_str());
            return false;
        }
        if (desktop_.width == static_cast<int>(kFullscreenWidth)) {
            std::fprintf(stderr, "bench: the desktop already is 800 wide\n");
            return false;
        }
        return true;
    }

    void MeasureCpu(RowFile& rows) {
        std::uint64_t manager_peak = 0;
        std::uint64_t manager_working_set = 0;
        std::uint64_t reference_peak = 0;
        for (const StateInfo& info : kStates) {
            if (!Listed(options_.states, info.key)) {
                continue;
            }
            std::vector<double> totals[3];
            std::vector<double> processes[3];
            std::vector<double> servers[3];
            std::vector<double> ratios;
            int invalid = 0;
            for (int round = 0; round < options_.rounds; ++round) {
                Progress("bench: CPU, %s", info.label);
                std::fprintf(stderr, ", round %d of %d\n", round + 1, options_.rounds);
                CandidateRun runs[3];
                // The order turns from round to round, so that no program always runs first.
                for (int i = 0; i < 3; ++i) {
                    const int kind = (round + i) % 3;
                    runs[kind] = RunCandidate(info, static_cast<Kind>(kind));
                    if (!runs[kind].valid) {
                        runs[kind] = RunCandidate(info, static_cast<Kind>(kind));
                    }
                }
                bool all_valid = true;
                double total[3];
                double caused[3];
                for (int kind = 0; kind < 3; ++kind) {
                    all_valid = all_valid && runs[kind].valid;
                    caused[kind] = runs[kind].usage.server - runs[kind].none.server;
                    total[kind] = runs[kind].usage.process + caused[kind];
                }
                if (!all_valid) {
                    ++invalid;
                    continue;
                }
                for (int kind = 0; kind < 3; ++kind) {
                    totals[kind].push_back(total[kind]);
                    processes[kind].push_back(runs[kind].usage.process);
                    servers[kind].push_back(caused[kind]);
                }
                ratios.push_back(total[0] / total[1]);
                manager_peak = std::max(manager_peak, runs[0].peak_kib);
                manager_working_set = std::max(manager_working_set, runs[0].peak_working_set);
                reference_peak = std::max(reference_peak, runs[1].peak_kib);
            }
            AddCpuRows(rows, info, totals, processes, servers, ratios, invalid);
        }
        Row memory;
        memory.key = "memory.peak_working_set";
        memory.figure = "Peak working set under Wine, manager (VmHWM)";
        memory.value = static_cast<double>(manager_peak) / 1024.0;
        memory.unit = "MiB";
        memory.shown = Fixed(memory.value, 1) + " MiB";
        memory.target = "-";
        memory.reference_value = static_cast<double>(reference_peak) / 1024.0;
        memory.reference = "reference poller " + Fixed(memory.reference_value, 1) + " MiB";
        memory.note = "largest of all CPU runs; GetProcessMemoryInfo reports " +
                      Fixed(static_cast<double>(manager_working_set) / 1048576.0, 1) + " MiB";
        rows.Add(memory);
    }

    void MeasureReactions(RowFile& rows) {
        Reactions manager[4];
        Reactions direct[4];
        ReactManager(manager);
        ReactDirect(direct);
        const char* keys[4] = {"fullscreen", "windowed", "hide", "restore"};
        const char* labels[4] = {"signal left 1 -> fullscreen mode and placement seen",
                                 "signal left 0 -> desktop mode and windowed placement seen",
                                 "another window in front -> game minimized, desktop mode",
                                 "game in front again -> fullscreen mode and placement seen"};
        for (int i = 0; i < 4; ++i) {
            const double direct_p95 = Percentile(direct[i].samples, 95);
            const double p95 = Percentile(manager[i].samples, 95);
            const double median = Median(manager[i].samples);
            const double limit = 2 * kTickMs + direct_p95;
            Row row;
            row.key = std::string("reaction.") + keys[i];
            row.figure = std::string("Reaction, ") + labels[i];
            row.value = p95;
            row.unit = "ms";
            row.shown = "median " + Fixed(median, 1) + " ms (" + Fixed(median / kTickMs, 2) +
                        " ticks), p95 " + Fixed(p95, 1) + " ms (" + Fixed(p95 / kTickMs, 2) +
                        " ticks)";
            row.target = "p95 <= 2 ticks + direct p95 = " + Fixed(limit, 1) + " ms";
            row.reference_value = direct_p95;
            row.reference = "direct switch: median " + Fixed(Median(direct[i].samples), 1) +
                            " ms, p95 " + Fixed(direct_p95, 1) + " ms";
            row.verdict = manager[i].samples.empty() || std::isnan(limit) ? Verdict::None
                          : p95 <= limit && manager[i].timeouts == 0      ? Verdict::Met
                                                                          : Verdict::Missed;
            row.note = std::to_string(manager[i].samples.size()) + " samples, " +
                       std::to_string(manager[i].timeouts) + " timeouts; direct " +
                       std::to_string(direct[i].samples.size()) + " samples, " +
                       std::to_string(direct[i].timeouts) + " timeouts";
            rows.Add(row);
        }
    }

    void MeasureLostLevel(RowFile& rows) {
        const std::wstring& path = options_.fake_manager;
        const ScopedDllOverride override_ddraw(path.substr(path.find_last_of(L"\\/") + 1));
        std::vector<double> manager;
        std::vector<double> idle;
        std::vector<double> tests_per_second;
        std::string problem;
        for (int round = 0; round < options_.lost_rounds && override_ddraw.Set(); ++round) {
            std::fprintf(stderr, "bench: lost level, round %d of %d\n", round + 1,
                         options_.lost_rounds);
            const std::wstring control_name = L"Local\\TolveraBenchFakeDdraw." +
                                              std::to_wstring(GetCurrentProcessId()) + L"." +
                                              std::to_wstring(round);
            const auto control = SharedBlock<FakeDdrawControl>::Create(control_name.c_str());
            Standin game;
            if (!control || !ResetDisplay() || !StartGame(game, options_, L"--signal=1,7")) {
                problem = "the game or the control block did not start";
                continue;
            }
            const std::string tag = NextTag();
            ChildProcess process = ChildProcess::Start(path, Widen(tag.c_str()),
                                                       {{kFakeDdrawControlVariable, control_name}});
            const int pid = FindPid(tag);
            if (!process || pid == 0 ||
                !WaitForGame(game, [this](const GameReading& r) { return IsFullscreen(r); })) {
                problem = "the manager beside the test-only ddraw.dll did not go fullscreen";
                continue;
            }
            if (control->creates == 0) {
                problem = "the test-only ddraw.dll was not loaded";
                continue;
            }
            control->test_level_count = -1;
            control->test_level_result = kNoExclusiveMode;
            PumpFor(kSettleMs);
            const LONG tests_before = control->tests;
            const double start = NowMs();
            const Usage usage = Measure(pid, options_.window_ms);
            const double seconds = (NowMs() - start) / 1000.0;
            tests_per_second.push_back((control->tests - tests_before) / seconds);
            manager.push_back(usage.process + usage.server);
            control->test_level_result = 0;  // DD_OK: the calls pass through again
            process.Kill();

            const std::string idle_tag = NextTag();
            ChildProcess idle_process =
                ChildProcess::Start(options_.poller, L"--idle " + Widen(idle_tag.c_str()));
            const int idle_pid = FindPid(idle_tag);
            if (idle_process && idle_pid != 0 && WaitForPoller(idle_process)) {
                PumpFor(kSettleMs);
                const Usage idle_usage = Measure(idle_pid, options_.window_ms);
                idle.push_back(idle_usage.process + idle_usage.server);
            }
            idle_process.Kill();
            game.Process().Kill();
        }
        ResetDisplay();
        Row row;
        row.key = "cpu.lost_level.manager";
        row.figure = "CPU while the cooperative level stays lost, manager (process + server)";
        row.value = Median(manager);
        row.unit = "% core";
        row.shown = Fixed(row.value, 2) + " % core";
        row.target = "< 1 % core";
        row.reference_value = Median(idle);
        row.reference = "idle timer " + Fixed(row.reference_value, 2) + " % core";
        row.verdict = manager.empty()           ? Verdict::None
                      : row.value < kLostTarget ? Verdict::Met
                                                : Verdict::Missed;
        row.note = "median of " + std::to_string(manager.size()) + " runs; level tests " +
                   Fixed(Median(tests_per_second), 0) + " per second while lost" +
                   (problem.empty() ? "" : "; " + problem);
        rows.Add(row);
    }

private:
    template <typename Condition>
    bool WaitForGame(const Standin& game, Condition condition, DWORD timeout_ms = kActTimeoutMs) {
        return WaitUntil(
            [&] {
                const std::optional<GameReading> reading = game.Read();
                return reading.has_value() && condition(*reading);
            },
            timeout_ms);
    }

    // Polls without pumping other work in between; a millisecond's pause keeps the driver
    // from taking a whole core from the programs it times.
    template <typename Condition>
    std::optional<double> TimeUntil(const Standin& game, double start, Condition condition) {
        const double deadline = start + 3000;
        while (NowMs() < deadline) {
            const std::optional<GameReading> reading = game.Read();
            const double now = NowMs();
            if (reading.has_value() && condition(*reading)) {
                return now - start;
            }
            Sleep(1);
        }
        return std::nullopt;
    }

    bool IsFullscreen(const GameReading& r) const {
        const DisplayReading& d = r.display;
        return d.width == static_cast<int>(kFullscreenWidth) &&
               d.height == static_cast<int>(kFullscreenHeight) &&
               d.bpp == static_cast<int>(kFullscreenBpp) && EqualRect(&r.window, &fullscreen_) &&
               r.topmost && r.foreground && !r.minimized;
    }
    bool IsWindowed(const GameReading& r) const {
        return r.display == desktop_ && EqualRect(&r.window, &windowed_) && !r.topmost &&
               !r.minimized && r.visible;
    }
    bool IsHidden(const GameReading& r) const { return r.display == desktop_ && r.minimized; }
    bool InState(State state, const GameReading& r) const {
        switch (state) {
            case State::Windowed:
                return r.display == desktop_ && !r.minimized && !r.topmost;
            case State::Hidden:
                return IsHidden(r);
            default:
                return IsFullscreen(r);
        }
    }

    bool ResetDisplay() {
        ChangeDisplaySettingsW(nullptr, 0);
        return WaitUntil([this] { return ReadDisplay() == desktop_; }, 3000);
    }

    std::string NextTag() { return "--bench-run=" + std::to_string(++runs_); }

    int FindPid(const std::string& tag) {
        int pid = 0;
        WaitUntil(
            [&] {
                pid = ProcessWithArgument(tag, PrefixProcesses(options_.prefix));
                return pid != 0;
            },
            3000);
        return pid;
    }

    bool WaitForPoller(const ChildProcess& process) {
        return WaitUntil(
            [&] { return FindProcessWindow(kPollerClass, kPollerClass, process.Id()) != nullptr; },
            kStartTimeoutMs);
    }

    Usage Measure(int pid, DWORD span_ms) {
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

    CandidateRun RunCandidate(const StateInfo& info, Kind kind) {
        CandidateRun run;
        Standin game;
        if (!ResetDisplay() || !StartGame(game, options_, info.signal)) {
            std::fprintf(stderr, "bench: the stand-in did not start\n");
            return run;
        }
        // The server's time with the game alone, to tell what the program itself causes.
        PumpFor(kSettleMs);
        run.none = Measure(0, options_.window_ms);
        const std::string tag = NextTag();
        ChildProcess process;
        bool ready = false;
        if (kind == Kind::Manager) {
            process = ChildProcess::Start(options_.manager, Widen(tag.c_str()));
            ready = process && WaitUntil(
                                   [&] {
                                       return FindProcessWindow(kMainFormClass, kMainFormTitle,
                                                                process.Id()) != nullptr;
                                   },
                                   kStartTimeoutMs);
            if (ready && info.state != State::Windowed) {
                ready = WaitForGame(game, [this](const GameReading& r) { return IsFullscreen(r); });
            }
            if (ready && info.state == State::Hidden) {
                // The request's tick ends by bringing the game to the front: a switch away
                // taken before that would be taken back at once.
                PumpFor(kSettleMs);
                other_.Take();
                ready = WaitForGame(game, [this](const GameReading& r) { return IsHidden(r); });
            }
        } else {
            if (info.state == State::Hidden) {
                other_.TakeAndWait();
            }
            std::wstring arguments = std::wstring(L"--state=") + info.poller;
            if (kind == Kind::Idle) {
                arguments += L" --idle";
            }
            process = ChildProcess::Start(options_.poller, arguments + L" " + Widen(tag.c_str()));
            ready = process && WaitForPoller(process);
        }
        const int pid = ready ? FindPid(tag) : 0;
        if (pid != 0) {
            PumpFor(kSettleMs);
        }
        auto in_state = [&] {
            const std::optional<GameReading> reading = game.Read();
            return reading.has_value() && InState(info.state, *reading);
        };
        if (pid != 0 && in_state()) {
            run.usage = Measure(pid, options_.window_ms);
            run.valid =
                in_state() && !std::isnan(run.usage.process) && !std::isnan(run.usage.server);
            run.peak_kib = PeakResidentKib(pid);
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof(counters);
            if (GetProcessMemoryInfo(process.Handle(), &counters, sizeof(counters))) {
                run.peak_working_set = counters.PeakWorkingSetSize;
            }
        } else {
            std::fprintf(stderr, "bench: %s, %s: the run did not reach its state (%s)\n",
                         kKindNames[static_cast<int>(kind)], info.label,
                         !ready     ? "not ready"
                         : pid == 0 ? "no Unix process"
                                    : "state lost");
        }
        run.valid = run.valid && !std::isnan(run.none.server);
        process.Kill();
        game.Process().Kill();
        return run;
    }

    void AddCpuRows(RowFile& rows, const StateInfo& info, const std::vector<double> (&totals)[3],
                    const std::vector<double> (&processes)[3],
                    const std::vector<double> (&servers)[3], const std::vector<double>& ratios,
                    int invalid) {
        const double manager = Median(totals[0]);
        const double reference = Median(totals[1]);
        const double idle = Median(totals[2]);
        const std::string runs = std::to_string(ratios.size()) + " rounds" +
                                 (invalid > 0 ? ", " + std::to_string(invalid) + " left out" : "");
        Row cpu;
        cpu.key = std::string("cpu.") + info.key + ".manager";
        cpu.figure = std::string("CPU, ") + info.label + ": manager (process + server)";
        cpu.value = manager;
        cpu.unit = "% core";
        cpu.shown = Fixed(manager, 2) + " % core";
        cpu.target = "-";
        cpu.reference_value = reference;
        cpu.reference = "reference " + Fixed(reference, 2) + ", idle timer " + Fixed(idle, 2);
        cpu.note = "process " + Fixed(Median(processes[0]), 2) + " + server " +
                   Fixed(Median(servers[0]), 2) + "; reference " + Fixed(Median(processes[1]), 2) +
                   " + " + Fixed(Median(servers[1]), 2) + "; idle " +
                   Fixed(Median(processes[2]), 2) + " + " + Fixed(Median(servers[2]), 2) + "; " +
                   runs;
        rows.Add(cpu);

        Row ratio;
        ratio.key = std::string("cpu.") + info.key + ".ratio";
        ratio.figure = std::string("CPU ratio manager / reference, ") + info.label;
        ratio.value = Median(ratios);
        ratio.shown = Fixed(ratio.value, 2);
        ratio.target = "<= 1.10";
        ratio.reference_value = 1.0;
        ratio.reference = "idle / reference " + Fixed(idle / reference, 2);
        ratio.verdict = ratios.empty()                ? Verdict::None
                        : ratio.value <= kRatioTarget ? Verdict::Met
                                                      : Verdict::Missed;
        ratio.note = "median of per-round ratios, " + runs + "; over idle: manager +" +
                     Fixed(manager - idle, 2) + ", reference +" + Fixed(reference - idle, 2);
        rows.Add(ratio);
    }

    // Waits 30 to 50 ms, varied, so that the events do not keep one phase to the tick.
    void Pause() {
        jitter_ = jitter_ * 1103515245u + 12345u;
        PumpFor(30 + (jitter_ >> 16) % 21);
    }

    void Record(Reactions& into, std::optional<double> elapsed) {
        if (elapsed.has_value()) {
            into.samples.push_back(*elapsed);
        } else {
            ++into.timeouts;
        }
    }

    // One reaction: from `action` until the game sees what `seen` asks.
    template <typename Action, typename Seen>
    void TimeStep(const Standin& game, Reactions& into, Action action, Seen seen) {
        Pause();
        const double start = NowMs();
        action();
        Record(into, TimeUntil(game, start, seen));
    }

    void ReactManager(Reactions (&out)[4]) {
        Progress("bench: %s\n", "reaction times, manager");
        Standin game;
        if (!ResetDisplay() || !StartGame(game, options_, L"--signal=0,7")) {
            return;
        }
        ChildProcess process = ChildProcess::Start(options_.manager, Widen(NextTag().c_str()));
        if (!process || !WaitUntil(
                            [&] {
                                return FindProcessWindow(kMainFormClass, kMainFormTitle,
                                                         process.Id()) != nullptr;
                            },
                            kStartTimeoutMs)) {
            return;
        }
        PumpFor(300);
        auto fullscreen = [this](const GameReading& r) { return IsFullscreen(r); };
        auto windowed = [this](const GameReading& r) { return IsWindowed(r); };
        auto hidden = [this](const GameReading& r) { return IsHidden(r); };
        for (int i = 0; i < options_.samples; ++i) {
            TimeStep(game, out[0], [&] { game.SetSignal(1, 7); }, fullscreen);
            TimeStep(game, out[1], [&] { game.SetSignal(0, 7); }, windowed);
        }
        game.SetSignal(1, 7);
        WaitForGame(game, fullscreen);
        for (int i = 0; i < options_.samples; ++i) {
            TimeStep(game, out[2], [&] { other_.Take(); }, hidden);
            TimeStep(game, out[3], [&] { game.TakeForeground(); }, fullscreen);
        }
        process.Kill();
        game.Process().Kill();
    }

    void ReactDirect(Reactions (&out)[4]) {
        Progress("bench: %s\n", "reaction times, direct switch");
        Standin game;
        if (!ResetDisplay() || !StartGame(game, options_, L"--signal=0,7")) {
            return;
        }
        ChildProcess process =
            ChildProcess::Start(options_.poller, L"--switcher " + Widen(NextTag().c_str()));
        if (!process || !WaitForPoller(process)) {
            return;
        }
        const HWND switcher = FindProcessWindow(kPollerClass, kPollerClass, process.Id());
        auto fullscreen = [this](const GameReading& r) { return IsFullscreen(r); };
        auto windowed = [this](const GameReading& r) { return IsWindowed(r); };
        auto hidden = [this](const GameReading& r) { return IsHidden(r); };
        auto command = [switcher](UINT message) {
            return [switcher, message] { PostMessageW(switcher, message, 0, 0); };
        };
        for (int i = 0; i < options_.samples; ++i) {
            TimeStep(game, out[0], command(kGoFullscreen), fullscreen);
            TimeStep(game, out[1], command(kGoWindowed), windowed);
        }
        command(kGoFullscreen)();
        WaitForGame(game, fullscreen);
        for (int i = 0; i < options_.samples; ++i) {
            TimeStep(game, out[2], command(kHide), hidden);
            TimeStep(game, out[3], command(kShow), fullscreen);
        }
        process.Kill();
        game.Process().Kill();
        ResetDisplay();
    }

    Options options_;
    DisplayReading desktop_;
    RECT fullscreen_{};
    RECT windowed_{};
    OtherWindow other_;
    int server_pid_ = 0;
    int runs_ = 0;
    unsigned jitter_ = 1;
};

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const auto [name, value] = SplitOption(arg);
        if (name == L"--manager") {
            options.manager = ToWindowsPath(value);
        } else if (name == L"--fake-manager") {
            options.fake_manager = ToWindowsPath(value);
        } else if (name == L"--standin") {
            options.standin = ToWindowsPath(value);
        } else if (name == L"--poller") {
            options.poller = ToWindowsPath(value);
        } else if (name == L"--prefix") {
            options.prefix = Narrow(value);
        } else if (name == L"--rows") {
            options.rows = Narrow(ToWindowsPath(value));
        } else if (name == L"--rounds") {
            options.rounds = std::max(1, _wtoi(value.c_str()));
        } else if (name == L"--window-ms") {
            options.window_ms = static_cast<DWORD>(std::max(200, _wtoi(value.c_str())));
        } else if (name == L"--samples") {
            options.samples = std::max(1, _wtoi(value.c_str()));
        } else if (name == L"--sections") {
            options.sections = value;
        } else if (name == L"--states") {
            options.states = value;
            const auto known =
                std::count_if(std::begin(kStates), std::end(kStates),
                              [&](const StateInfo& s) { return Listed(value, s.key); });
            if (known != std::count(value.begin(), value.end(), L',') + 1) {
                std::fprintf(stderr, "bench: --states names a state that does not exist\n");
                return false;
            }
        } else if (name == L"--lost-rounds") {
            options.lost_rounds = std::max(1, _wtoi(value.c_str()));
        } else {
            std::fprintf(stderr, "bench: unknown argument %s\n", Narrow(arg).c_str());
            return false;
        }
    }
    return !options.manager.empty() && !options.fake_manager.empty() && !options.standin.empty() &&
           !options.poller.empty() && !options.prefix.empty() && !options.rows.empty();
}

}  // namespace
}  // namespace tolvera::bench

int wmain(int argc, wchar_t** argv) {
    using namespace tolvera::bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: tolvera_bench_driver --manager=EXE --fake-manager=EXE --standin=EXE "
                     "--poller=EXE --prefix=UNIX_PATH --rows=FILE [--rounds=N] [--window-ms=N] "
                     "[--samples=N] [--lost-rounds=N] [--sections=cpu,reaction,lost] "
                     "[--states=windowed,front_top0,front_top1,hidden]\n");
        return 2;
    }
    RowFile rows(options.rows);
    if (!rows) {
        std::fprintf(stderr, "bench: cannot write %s\n", options.rows.c_str());
        return 3;
    }
    Driver driver(options);
    if (!driver.Prepare()) {
        return 4;
    }
    const auto wanted = [&](const char* section) { return Listed(options.sections, section); };
    if (wanted("cpu")) {
        driver.MeasureCpu(rows);
    }
    if (wanted("reaction")) {
        driver.MeasureReactions(rows);
    }
    if (wanted("lost")) {
        driver.MeasureLostLevel(rows);
    }
    return 0;
}
