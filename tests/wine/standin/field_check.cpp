#include "standin/field_check.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/game_states.h"
#include "common/handles.h"
#include "common/manager.h"
#include "common/process.h"
#include "common/readings.h"
#include "core/identities.h"
#include "standin/machine_facts.h"
#include "tolvera_version.h"

namespace tolvera::wine {
namespace {

using Clock = std::chrono::steady_clock;

// Each step's bound: the tests' own second for a put-back and for another program's change; two
// for a switch away or a return, where a real monitor may take longer than Wine's; more for
// the first DirectDraw start and for the exit, which load and unload a driver.
constexpr DWORD kStartBoundMs = kManagerStartTimeoutMs;
constexpr DWORD kRequestBoundMs = kActTimeoutMs;
constexpr DWORD kExitBoundMs = kActTimeoutMs;
constexpr DWORD kReturnBoundMs = 2000;
constexpr DWORD kWithinASecondMs = 1000;
constexpr DWORD kHoldMs = 2000;
constexpr DWORD kHeldWhileHiddenMs = 800;
constexpr int kMoves = 5;
// Its end, its path, and its DPI awareness for the facts.
constexpr DWORD kManagerAccess = SYNCHRONIZE | PROCESS_QUERY_INFORMATION;

struct Step {
    std::wstring number;
    std::wstring name;
    bool passed = false;
    std::optional<long long> ms;  // since the request, when the step's state was reached
    DWORD bound_ms = 0;
    std::wstring seen;  // what the game saw then, or last
    std::vector<std::wstring> details;
};

long long MsSince(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

std::wstring Folder(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring ThisProgram() {
    wchar_t path[MAX_PATH]{};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring ImageOf(HANDLE process) {
    wchar_t path[MAX_PATH]{};
    DWORD size = MAX_PATH;
    return QueryFullProcessImageNameW(process, 0, path, &size) ? path : L"(path unknown)";
}

std::wstring Hex(std::uint32_t value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%08x", value);
    return text;
}

std::wstring LocalTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return text;
}

// The game windows that are not the check's: a manager that already runs may follow one of
// them instead.
std::wstring OtherGames() {
    std::wstring processes;
    int count = 0;
    for (HWND window = FindWindowExW(nullptr, nullptr, kGameClass, kGameTitle); window != nullptr;
         window = FindWindowExW(nullptr, window, kGameClass, kGameTitle)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId()) {
            processes += (count++ == 0 ? L"" : L", ") + std::to_wstring(process);
        }
    }
    return count == 0 ? L"none"
                      : std::to_wstring(count) + L", of process " + processes +
                            L": a manager follows the first game that also has a signal window";
}

class FieldCheck {
public:
    FieldCheck(const StandinOptions& options, HWND game, HWND signal, Timeline& timeline)
        : options_(options),
          game_(game),
          signal_(signal),
          timeline_(timeline),
          states_(GameStates::OfThisDesktop()),
          block_(SharedBlock<GameReading>::Open(StandinBlockName(GetCurrentProcessId()).c_str())) {}

    int Run();

private:
    Step& Add(const wchar_t* number, const wchar_t* name, DWORD bound_ms = 0);
    void Pass(Step& step, bool passed);
    // Makes the request, then waits up to the step's bound for `reached`.
    template <typename Condition>
    Step& Await(const wchar_t* number, const wchar_t* name, DWORD bound_ms,
                const std::function<void()>& request, Condition reached);
    // A fullscreen step also reports the client area against the screen and the style.
    Step& AwaitState(const wchar_t* number, const wchar_t* name, DWORD bound_ms,
                     const std::function<void()>& request, GameState state) {
        Step& step = Await(number, name, bound_ms, request, states_.In(state));
        if (state == GameState::Fullscreen) {
            ClientDetail(step);
        }
        return step;
    }
    auto WindowedAsAtStart() const {
        return [this](const GameReading& r) {
            return states_.IsWindowed(r) && r.style == start_.style &&
                   r.ex_style == start_.ex_style;
        };
    }
    void Command(WorkbenchCommand command, LPARAM away_ms = 0) const {
        SendMessageW(game_, kStandinCommand, command, away_ms);
    }
    std::function<void()> Commanding(WorkbenchCommand command, LPARAM away_ms = 0) const {
        return [this, command, away_ms] { Command(command, away_ms); };
    }
    std::optional<GameReading> Read() const;
    HANDLE Manager() const { return started_ ? started_.Handle() : found_.get(); }

    bool Start();
    void Hold();
    void SwitchAway(const wchar_t* number);
    void StyleDetail(Step& step) const;
    void ClientDetail(Step& step) const;
    void ForeignDepth();
    void Close();
    std::vector<std::wstring> FailedSteps() const;
    void Report() const;

    StandinOptions options_;
    HWND game_;
    HWND signal_;
    Timeline& timeline_;
    GameStates states_;
    SharedBlock<GameReading> block_;
    GameWatch watch_{[this] { return Read(); }};
    ChildProcess started_;  // the manager the check started, ended by the check if left running
    UniqueHandle found_;    // or the one that already ran
    DWORD manager_id_ = 0;
    std::wstring manager_line_;
    GameReading start_{};
    std::vector<Fact> facts_;
    std::deque<Step> steps_;
    std::vector<std::wstring> afterwards_;
    bool started_up_ = false;
};

std::optional<GameReading> FieldCheck::Read() const {
    if (!block_ || SendMessageW(game_, kStandinRead, 0, 0) == 0) {
        return std::nullopt;
    }
    return *block_.get();
}

Step& FieldCheck::Add(const wchar_t* number, const wchar_t* name, DWORD bound_ms) {
    Step& step = steps_.emplace_back();
    step.number = number;
    step.name = name;
    step.bound_ms = bound_ms;
    timeline_.Note(L"check step " + step.number + L": " + step.name);
    return step;
}

void FieldCheck::Pass(Step& step, bool passed) {
    step.passed = passed;
    if (step.seen.empty()) {
        step.seen = watch_.DescribeLast();
    }
}

template <typename Condition>
Step& FieldCheck::Await(const wchar_t* number, const wchar_t* name, DWORD bound_ms,
                        const std::function<void()>& request, Condition reached) {
    Step& step = Add(number, name, bound_ms);
    const Clock::time_point since = Clock::now();
    request();
    // Reached only when it lasts: the game may pass through a state on its way to another.
    Clock::time_point at;
    const bool passed = watch_.UntilSettled(reached, bound_ms, &at);
    if (passed) {
        step.ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - since).count();
    }
    Pass(step, passed);
    return step;
}

bool FieldCheck::Start() {
    Step& step = Add(L"1", L"start", kStartBoundMs);
    const Clock::time_point since = Clock::now();
    start_ = Read().value_or(GameReading{});
    if (const ManagerReading running = ReadManager(); running.found) {
        manager_id_ = running.process_id;
        found_.reset(OpenProcess(kManagerAccess, FALSE, manager_id_));
        manager_line_ =
            L"already running: " + ImageOf(found_.get()) + L", pid " + std::to_wstring(manager_id_);
    } else {
        const std::wstring program = options_.manager.empty()
                                         ? Folder(ThisProgram()) + L"TolveraManager.exe"
                                         : options_.manager;
        std::wstring error;
        started_ = ChildProcess::Start(program, L"", {}, &error);
        if (!started_) {
            manager_line_ = L"none running, and " + program + L" did not start: " + error;
            step.details.push_back(
                L"no manager is running and the one beside the check did "
                L"not start; put TolveraManager.exe beside the check");
            Pass(step, false);
            return false;
        }
        manager_id_ = started_.Id();
        manager_line_ =
            L"started by the check: " + program + L", pid " + std::to_wstring(manager_id_);
    }
    timeline_.Note(L"manager " + manager_line_);

    const HWND form = WaitForMainForm(manager_id_, Manager(), kStartBoundMs);
    step.ms = MsSince(since);
    const std::optional<DWORD> ended = WaitForProcessExit(Manager(), 0);
    if (ended.has_value()) {
        step.details.push_back(L"the manager ended at once, with exit code " +
                               std::to_wstring(*ended) +
                               L": it does so when it finds no game or another manager");
    } else if (form == nullptr) {
        step.details.push_back(
            L"the manager's window (TMainForm, TolveraGameManager) did not "
            L"appear");
    } else if (IsWindowVisible(form)) {
        step.details.push_back(L"the manager's window is VISIBLE; it must stay hidden");
    } else {
        step.details.push_back(L"the manager's window is up, hidden");
    }
    step.seen = Describe(start_);
    facts_ = MachineFacts(game_, Manager());
    facts_.push_back({L"signal", SignalReadings(signal_, Manager())});
    facts_.push_back({L"other game windows", OtherGames()});
    Pass(step, !ended && form != nullptr && !IsWindowVisible(form));
    return step.passed;
}

// With the signal's top at 0 the manager keeps the game in its place: it puts it back after a
// move, and while the game stands there it sends it nothing.
void FieldCheck::Hold() {
    Step& step = Add(L"3", L"hold with top 0 after a move", kWithinASecondMs);
    std::wstring delays;
    bool passed = true;
    long long longest = 0;
    for (int i = 0; i < kMoves && passed; ++i) {
        const Clock::time_point since = Clock::now();
        SendMessageW(game_, kStandinMoveGame, 40 + 10 * i, 30 + 10 * i);
        passed = watch_.Until(states_.In(GameState::Fullscreen), kWithinASecondMs);
        const long long ms = MsSince(since);
        longest = std::max(longest, ms);
        delays +=
            (i == 0 ? L"" : L", ") +
            (passed ? std::to_wstring(ms) : L"not within " + std::to_wstring(kWithinASecondMs));
    }
    step.details.push_back(L"put back after each move in " + delays +
                           L" ms; the longest comes near the manager's tick period");
    if (passed) {
        step.ms = longest;
        const std::uint32_t before = watch_.Last().sent_messages;
        passed = watch_.Stays(states_.In(GameState::Fullscreen), kHoldMs);
        const std::uint32_t sent = watch_.Last().sent_messages - before;
        step.details.push_back(std::to_wstring(sent) + L" messages sent to the game window in " +
                               std::to_wstring(kHoldMs) +
                               L" ms in place (0 expected: each is a re-placement or a renewal "
                               L"that the game's thread must answer)");
        if (!passed) {
            step.details.push_back(L"the game did not stay in its fullscreen placement");
        }
        passed = passed && sent == 0;
    }
    Pass(step, passed);
}

void FieldCheck::SwitchAway(const wchar_t* number) {
    Await(number, L"switch away to another window", kReturnBoundMs,
          Commanding(kCommandSwitchAway, -1),
          [this](const GameReading& r) { return states_.IsHidden(r) && !r.foreground; });
}

void FieldCheck::StyleDetail(Step& step) const {
    const GameReading& last = watch_.Last();
    step.details.push_back(L"style " + Hex(last.style) + L" " + Hex(last.ex_style) +
                           L", at the start " + Hex(start_.style) + L" " + Hex(start_.ex_style) +
                           (last.style == start_.style && last.ex_style == start_.ex_style
                                ? L": frame and caption as at the start"
                                : L": NOT as at the start"));
}

// A game draws its picture from its client area's top-left corner: only a client area that is
// exactly the screen shows all of it where the player looks.
void FieldCheck::ClientDetail(Step& step) const {
    const GameReading& last = watch_.Last();
    const RECT screen{0, 0, last.display.screen_cx, last.display.screen_cy};
    std::wstring verdict = L": exactly the screen";
    if (!EqualRect(&last.client, &screen)) {
        verdict = L": NOT the screen; the picture stands at (" + std::to_wstring(last.client.left) +
                  L"," + std::to_wstring(last.client.top) + L")";
        if (Width(last.client) < Width(screen) || Height(last.client) < Height(screen)) {
            verdict += L" and is cut to " + std::to_wstring(Width(last.client)) + L"x" +
                       std::to_wstring(Height(last.client));
        }
    }
    step.details.push_back(L"client area " + Describe(last.client) + L" against the screen " +
                           Describe(screen) + verdict);
    step.details.push_back(L"style " + Hex(last.style) + L" " + Hex(last.ex_style) +
                           ((last.style & WS_CAPTION) == WS_CAPTION
                                ? L": frame and caption beyond the screen's edges"
                                : L": no frame or caption"));
    step.details.push_back(L"the game's monitor: " + DescribeMonitorOf(game_));
}

// Another process sets the fullscreen size at 16 bits per pixel: only the depth is wrong, which
// Windows' DirectDraw reports to the manager as DDERR_WRONGMODE. Under Wine only the process
// that set it sees the new depth, so the game keeps its picture and the step says nothing. The
// bound counts from the other process's end, since starting a process takes a while.
void FieldCheck::ForeignDepth() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring error;
    const ChildProcess changer =
        ChildProcess::Start(self,
                            L"--change-mode=" + std::to_wstring(kFullscreenWidth) + L"x" +
                                std::to_wstring(kFullscreenHeight) + L"x16",
                            {}, &error);
    std::wstring result = L"not started: " + error;
    if (changer) {
        const std::optional<DWORD> code = changer.WaitForExit(kExitBoundMs);
        result = !code.has_value() ? L"no result"
                 : *code == DISP_CHANGE_SUCCESSFUL
                     ? L"DISP_CHANGE_SUCCESSFUL"
                     : L"refused, " + std::to_wstring(static_cast<LONG>(*code));
    }
    AwaitState(
        L"6c", L"another program's 16-bit mode at 800x600 undone", kWithinASecondMs, [] {},
        GameState::Fullscreen)
        .details.push_back(L"another process set 800x600 at 16 bits per pixel: " + result);
}

void FieldCheck::Close() {
    Step& step = Add(L"7", L"the game closes", kExitBoundMs);
    const Clock::time_point since = Clock::now();
    Command(kCommandClose);
    const std::optional<DWORD> code = WaitForProcessExit(Manager(), kExitBoundMs);
    const DisplayReading display = ReadDisplay();
    step.seen = L"display " + Describe(display) + L" (the game window is gone)";
    if (code.has_value()) {
        step.ms = MsSince(since);
        step.details.push_back(L"the manager exited with code " + std::to_wstring(*code));
    } else {
        step.details.push_back(L"the manager still runs " + std::to_wstring(kExitBoundMs) +
                               L" ms after the game closed");
    }
    const bool desktop = states_.IsDesktopMode(display);
    step.details.push_back(desktop ? L"the desktop has its mode back"
                                   : L"the desktop's mode was " + Describe(states_.desktop()));
    Pass(step, code == 0u && desktop);
}

int FieldCheck::Run() {
    timeline_.Note(L"field check");
    started_up_ = Start();
    if (started_up_) {
        AwaitState(L"2", L"fullscreen request", kRequestBoundMs, Commanding(kCommandFullscreen),
                   GameState::Fullscreen)
            .details.push_back(L"signal " + SignalReadings(signal_, Manager()));
        Hold();

        SwitchAway(L"4a");
        AwaitState(L"4b", L"back, restored first", kReturnBoundMs,
                   Commanding(kCommandRestoreAndComeBack), GameState::Fullscreen);
        SwitchAway(L"4c");
        AwaitState(L"4d", L"back without a restore", kReturnBoundMs, Commanding(kCommandComeBack),
                   GameState::Fullscreen);

        StyleDetail(Await(L"5a", L"windowed request after the return", kReturnBoundMs,
                          Commanding(kCommandWindowed), WindowedAsAtStart()));
        AwaitState(L"5b", L"fullscreen request again", kRequestBoundMs,
                   Commanding(kCommandFullscreen), GameState::Fullscreen);
        SwitchAway(L"5c");
        Step& held = Add(L"5d", L"windowed request while hidden: held");
        Command(kCommandWindowed);
        const bool stays = watch_.Stays(states_.In(GameState::Hidden), kHeldWhileHiddenMs);
        held.details.push_back(
            (stays ? L"the game stays hidden " : L"the game did NOT stay hidden ") +
            std::to_wstring(kHeldWhileHiddenMs) + L" ms: a request waits for the game's return");
        Pass(held, stays);
        // The return brings the fullscreen mode back before the held request gives it up.
        StyleDetail(Await(L"5e", L"back, restored first: windowed", kReturnBoundMs,
                          Commanding(kCommandRestoreAndComeBack), WindowedAsAtStart()));

        AwaitState(L"6a", L"fullscreen request again", kRequestBoundMs,
                   Commanding(kCommandFullscreen), GameState::Fullscreen);
        LONG changed = 0;
        AwaitState(
            L"6b", L"another program's mode change undone", kWithinASecondMs,
            [&changed] { changed = ChangeDisplaySettingsW(nullptr, 0); }, GameState::Fullscreen)
            .details.push_back(
                L"the desktop's mode set back by ChangeDisplaySettingsW: result " +
                std::to_wstring(changed) +
                (changed == DISP_CHANGE_SUCCESSFUL ? L" (DISP_CHANGE_SUCCESSFUL)" : L" (refused)"));
        ForeignDepth();
        Close();
    } else {
        Command(kCommandClose);
    }
    if (started_ && started_.Running()) {
        started_.Kill();
        afterwards_.push_back(L"the check ended the manager it had started");
    }
    if (!states_.IsDesktopMode(ReadDisplay())) {
        ChangeDisplaySettingsW(nullptr, 0);
        afterwards_.push_back(L"the check gave the desktop its mode back itself");
    }
    Report();
    return FailedSteps().empty() ? 0 : 1;
}

std::vector<std::wstring> FieldCheck::FailedSteps() const {
    std::vector<std::wstring> failed;
    for (const Step& step : steps_) {
        if (!step.passed) {
            failed.push_back(step.number);
        }
    }
    return failed;
}

void FieldCheck::Report() const {
    const std::vector<std::wstring> failed = FailedSteps();
    std::wstring result = failed.empty()
                              ? L"PASS: all " + std::to_wstring(steps_.size()) + L" steps passed"
                              : L"FAIL: " + std::to_wstring(failed.size()) + L" of " +
                                    std::to_wstring(steps_.size()) + L" steps did not pass:";
    for (const std::wstring& number : failed) {
        result += L" " + number;
    }
    if (!started_up_) {
        result += L"; the steps after it did not run";
    }

    std::vector<std::wstring> lines = {
        L"TolveraManager field check",
        L"",
        L"result            " + result,
        L"check             tolvera_standin " TOLVERA_VERSION L", " + ThisProgram(),
        L"date              " + LocalTime() + L" (local time)",
        L"manager           " + manager_line_,
        L"",
        L"MACHINE",
    };
    for (const Fact& fact : facts_) {
        lines.push_back(fact.name +
                        std::wstring(fact.name.size() < 18 ? 18 - fact.name.size() : 1, L' ') +
                        fact.value);
    }
    lines.insert(lines.end(), {L"", L"STEPS (ms since the request; the step's bound in brackets)"});
    for (const Step& step : steps_) {
        wchar_t head[160];
        std::swprintf(
            head, 160, L"%-3ls %-40ls %-7ls %6ls %ls", step.number.c_str(), step.name.c_str(),
            step.passed ? L"PASS" : L"FAIL",
            step.ms.has_value() ? (std::to_wstring(*step.ms) + L" ms").c_str() : L"",
            step.bound_ms > 0 ? (L"[" + std::to_wstring(step.bound_ms) + L"]").c_str() : L"");
        std::wstring heading = head;
        heading.erase(heading.find_last_not_of(L' ') + 1);
        lines.push_back(heading);
        if (!step.seen.empty()) {
            lines.push_back(L"      game sees " + step.seen);
        }
        for (const std::wstring& detail : step.details) {
            lines.push_back(L"      " + detail);
        }
    }
    for (const std::wstring& line : afterwards_) {
        lines.push_back(line);
    }
    lines.insert(lines.end(), {L"", L"TIMELINE (what the game saw; >> marks a request)"});
    for (const TimelineEntry& entry : timeline_.Last(SIZE_MAX)) {
        lines.push_back(Timeline::Format(entry));
    }

    // CR LF, for Notepad.
    std::string text;
    for (const std::wstring& line : lines) {
        text += Narrow(line) + "\r\n";
    }
    const std::wstring path = Folder(ThisProgram()) + kCheckReportName;
    if (std::FILE* file = _wfopen(path.c_str(), L"wb"); file != nullptr) {
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int RunFieldCheck(const StandinOptions& options, HWND game, HWND signal, Timeline& timeline) {
    FieldCheck check(options, game, signal, timeline);
    return check.Run();
}

}  // namespace tolvera::wine
