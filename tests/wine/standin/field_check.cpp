/*
 * Takes a game window and its manager through a fixed table of steps and records whether each one
 * reached the expected state in time. Run walks the first step alone, since the rest need a
 * running manager, then the others in order, each from the state its predecessor left. Walk makes
 * the record, performs the action and has a judgement wait on readings of the game through watch_.
 * The records, the machine's facts and the timeline end in one text report, written to a file and
 * to stdout. RunFieldCheck sets the bounds' factor before anything uses it.
 */
#include "standin/field_check.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/game_states.h"
#include "common/handles.h"
#include "common/manager.h"
#include "common/pace_run.h"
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
// This and the next are lengths of a stay, not bounds: they go to Stays unscaled, so a slower run
// watches just as long.
constexpr DWORD kHoldMs = 2000;
constexpr DWORD kHeldWhileHiddenMs = 800;
constexpr int kMoves = 5;
// Its end, its path, and its DPI awareness for the facts.
constexpr DWORD kManagerAccess = SYNCHRONIZE | PROCESS_QUERY_INFORMATION;

// One row of the report. Add fills in the number, name and bound, the judgement adds ms and
// details, and Pass closes it with the verdict.
struct Step {
    std::wstring number;
    std::wstring name;
    bool passed = false;
    std::optional<long long> ms;  // since the request, when the step's state was reached
    // Already scaled by the run's factor; 0 means that the report shows no bound.
    DWORD bound_ms = 0;
    std::wstring seen;  // what the game saw then, or last
    std::vector<std::wstring> details;
};

// Whole milliseconds, cut off rather than rounded: 1.9 ms counts as 1. The clock is steady, so
// setting the system's time does not disturb a measurement.
long long MsSince(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// The separator stays, so a file name can be appended directly: C:\a\b.exe gives C:\a\. Without a
// separator npos + 1 is 0 and the result is empty, which makes the name relative to the current
// directory.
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

// Eight digits with leading zeros, so that two styles can be compared digit by digit: WS_CAPTION
// is 00c00000.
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

// On a player's machine the bounds are a player's; the tests scale them by their run's pace.
std::wstring BoundsFact() {
    if (BoundFactor() == 1) {
        return L"a player's";
    }
    wchar_t text[64];
    std::swprintf(text, 64, L"a player's x%.2f, the pace of the tests' run", BoundFactor());
    return text;
}

// The game windows that are not the check's: a manager that already runs may follow one of
// them instead.
std::wstring OtherGames() {
    std::wstring processes;
    int count = 0;
    for (HWND window = FindWindowExW(nullptr, nullptr, kGameClass, kGameTitle); window != nullptr;
         window = FindWindowExW(nullptr, window, kGameClass, kGameTitle)) {
        // The check's own game has the same class and title, so only the process id tells it from
        // the others. A process with two such windows is listed twice.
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

// Holds what one step leaves for another: the game's styles at the start, the manager's handle,
// and results that an action stores for its judgement to print. An object serves one Run, since
// steps and notes are only appended.
class FieldCheck {
public:
    // states_ and the block are obtained before any step runs, so before the check starts a
    // manager or asks for a mode. The block carries this process's id in its name because the game
    // window belongs to this process.
    FieldCheck(const StandinOptions& options, HWND game, HWND signal, Timeline& timeline)
        : options_(options),
          game_(game),
          signal_(signal),
          timeline_(timeline),
          states_(GameStates::OfThisDesktop()),
          block_(SharedBlock<GameReading>::Open(StandinBlockName(GetCurrentProcessId()).c_str())) {}

    int Run();

private:
    // A step of the standard sequence. Its clock starts once the step is written down, just
    // before its action; the judgement waits for what the step expects and says whether it
    // passed.
    struct Plan {
        const wchar_t* number;
        const wchar_t* name;
        DWORD bound_ms;                 // 0: none reported
        void (FieldCheck::*prepare)();  // done before the step begins, or nothing
        void (FieldCheck::*action)();   // or nothing
        bool (FieldCheck::*judgement)(Step& step, Clock::time_point since);
    };
    // In their order; the first starts the manager, and without it the others do not run.
    static const Plan kSteps[];

    bool Walk(const Plan& plan);
    Step& Add(const wchar_t* number, const wchar_t* name, DWORD bound_ms);
    void Pass(Step& step, bool passed);
    // Waits up to the step's bound for `reached`.
    template <typename Condition>
    bool Settled(Step& step, Clock::time_point since, Condition reached);
    // Windowed alone is not enough: both style words must equal those in start_, or a frame or
    // caption that was not given back would pass. start_ is looked up at each test, not when the
    // condition is made.
    auto IsWindowedAsAtStart() const {
        return [this](const GameReading& r) {
            return states_.IsWindowed(r) && r.style == start_.style &&
                   r.ex_style == start_.ex_style;
        };
    }
    // Sent, not posted: the call returns once the game's window procedure is done with the
    // message, so a judgement starts waiting only after the command was taken in.
    void Command(WorkbenchCommand command, LPARAM away_ms = 0) const {
        SendMessageW(game_, kStandinCommand, command, away_ms);
    }
    std::optional<GameReading> Read() const;
    // StartManager fills at most one of the two handles. With neither, this is null, which is why
    // Started looks at not_started_ before it waits on the process.
    HANDLE Manager() const { return started_ ? started_.Handle() : found_.get(); }

    // The actions.
    void StartManager();
    void RequestFullscreen() { Command(kCommandFullscreen); }
    void RequestWindowed() { Command(kCommandWindowed); }
    // A negative time is one that AwayWindow::Show takes as no limit, so a later step decides when
    // the game returns, not a timer.
    void RequestSwitchAway() { Command(kCommandSwitchAway, -1); }
    void RequestRestoreAndComeBack() { Command(kCommandRestoreAndComeBack); }
    void RequestComeBack() { Command(kCommandComeBack); }
    void RequestClose() { Command(kCommandClose); }
    void SetDesktopMode();
    void SetOtherDepth();

    // The judgements.
    bool Started(Step& step, Clock::time_point since);
    bool Fullscreen(Step& step, Clock::time_point since);
    bool FullscreenWithSignal(Step& step, Clock::time_point since);
    bool Held(Step& step, Clock::time_point since);
    bool Hidden(Step& step, Clock::time_point since);
    bool WindowedAsAtStart(Step& step, Clock::time_point since);
    bool HeldWhileHidden(Step& step, Clock::time_point since);
    bool DesktopModeUndone(Step& step, Clock::time_point since);
    bool OtherDepthUndone(Step& step, Clock::time_point since);
    bool Closed(Step& step, Clock::time_point since);

    void StyleDetail(Step& step) const;
    void ClientDetail(Step& step) const;
    std::vector<std::wstring> FailedSteps() const;
    void Report() const;

    StandinOptions options_;
    HWND game_;
    HWND signal_;
    Timeline& timeline_;
    GameStates states_;
    SharedBlock<GameReading> block_;
    // Declared after game_ and block_, which its reader uses, so it is made after them and
    // destroyed before them.
    GameWatch watch_{[this] { return Read(); }};
    ChildProcess started_;  // the manager the check started, ended by the check if left running
    UniqueHandle found_;    // or the one that already ran
    // Set when no manager ran and none could be started; Started then fails at once instead of
    // waiting out its bound.
    bool not_started_ = false;
    DWORD manager_id_ = 0;
    std::wstring manager_line_;
    // The game as it was before the check started a manager; the windowed steps compare their
    // styles with it.
    GameReading start_{};
    std::vector<Fact> facts_;
    // Actions return nothing and never see their Step, so this result and the next wait here for
    // the judgement.
    LONG desktop_mode_result_ = 0;
    std::wstring other_depth_result_;
    // A deque, so that the reference Add returns stays valid when further steps are appended.
    std::deque<Step> steps_;
    // What Run had to put right after the steps; the report prints it below them.
    std::vector<std::wstring> afterwards_;
    bool started_up_ = false;
};

// The order carries the meaning: 2 leaves the fullscreen game that 3 moves about, and 5c hides it
// so that 5d can ask for a window that only 5e gets to see. A failed step does not stop the walk,
// so the steps after it may fail as a consequence; read the first failure first.
const FieldCheck::Plan FieldCheck::kSteps[] = {
    {L"1", L"start", kStartBoundMs, nullptr, &FieldCheck::StartManager, &FieldCheck::Started},
    {L"2", L"fullscreen request", kRequestBoundMs, nullptr, &FieldCheck::RequestFullscreen,
     &FieldCheck::FullscreenWithSignal},
    {L"3", L"hold with top 0 after a move", kWithinASecond, nullptr, nullptr, &FieldCheck::Held},
    {L"4a", L"switch away to another window", kReturnBoundMs, nullptr,
     &FieldCheck::RequestSwitchAway, &FieldCheck::Hidden},
    {L"4b", L"back, restored first", kReturnBoundMs, nullptr,
     &FieldCheck::RequestRestoreAndComeBack, &FieldCheck::Fullscreen},
    {L"4c", L"switch away to another window", kReturnBoundMs, nullptr,
     &FieldCheck::RequestSwitchAway, &FieldCheck::Hidden},
    {L"4d", L"back without a restore", kReturnBoundMs, nullptr, &FieldCheck::RequestComeBack,
     &FieldCheck::Fullscreen},
    {L"5a", L"windowed request after the return", kReturnBoundMs, nullptr,
     &FieldCheck::RequestWindowed, &FieldCheck::WindowedAsAtStart},
    {L"5b", L"fullscreen request again", kRequestBoundMs, nullptr, &FieldCheck::RequestFullscreen,
     &FieldCheck::Fullscreen},
    {L"5c", L"switch away to another window", kReturnBoundMs, nullptr,
     &FieldCheck::RequestSwitchAway, &FieldCheck::Hidden},
    {L"5d", L"windowed request while hidden: held", 0, nullptr, &FieldCheck::RequestWindowed,
     &FieldCheck::HeldWhileHidden},
    // The return brings the fullscreen mode back before the held request gives it up.
    {L"5e", L"back, restored first: windowed", kReturnBoundMs, nullptr,
     &FieldCheck::RequestRestoreAndComeBack, &FieldCheck::WindowedAsAtStart},
    {L"6a", L"fullscreen request again", kRequestBoundMs, nullptr, &FieldCheck::RequestFullscreen,
     &FieldCheck::Fullscreen},
    {L"6b", L"another program's mode change undone", kWithinASecond, nullptr,
     &FieldCheck::SetDesktopMode, &FieldCheck::DesktopModeUndone},
    // The bound counts from the other process's end, since starting a process takes a while.
    {L"6c", L"another program's 16-bit mode at 800x600 undone", kWithinASecond,
     &FieldCheck::SetOtherDepth, nullptr, &FieldCheck::OtherDepthUndone},
    {L"7", L"the game closes", kExitBoundMs, nullptr, &FieldCheck::RequestClose,
     &FieldCheck::Closed},
};

std::optional<GameReading> FieldCheck::Read() const {
    // The message asks the game for a fresh reading, and only a non-zero answer makes the block's
    // content count. Once the window is destroyed SendMessageW returns 0, so a closed game gives
    // no reading rather than an old one.
    if (!block_ || SendMessageW(game_, kStandinRead, 0, 0) == 0) {
        return std::nullopt;
    }
    // A copy, so the next reading does not change one that is still being compared.
    return *block_.get();
}

Step& FieldCheck::Add(const wchar_t* number, const wchar_t* name, DWORD bound_ms) {
    Step& step = steps_.emplace_back();
    step.number = number;
    step.name = name;
    // Scaled here once; Settled passes step.bound_ms on as it stands, and scaling it there too
    // would apply the factor twice.
    step.bound_ms = Bound(bound_ms);
    timeline_.Note(L"check step " + step.number + L": " + step.name);
    return step;
}

void FieldCheck::Pass(Step& step, bool passed) {
    step.passed = passed;
    // Started and Closed describe what they saw themselves, because the last watched reading does
    // not fit them; their text is kept.
    if (step.seen.empty()) {
        step.seen = watch_.DescribeLast();
    }
}

bool FieldCheck::Walk(const Plan& plan) {
    // Runs before the step is recorded and before its clock starts, so the time it takes counts
    // against no bound. Step 6c needs this for its child process.
    if (plan.prepare != nullptr) {
        (this->*plan.prepare)();
    }
    Step& step = Add(plan.number, plan.name, plan.bound_ms);
    const Clock::time_point since = Clock::now();
    // Step 3 has no action: Held makes its own moves and times each of them.
    if (plan.action != nullptr) {
        (this->*plan.action)();
    }
    Pass(step, (this->*plan.judgement)(step, since));
    return step.passed;
}

template <typename Condition>
bool FieldCheck::Settled(Step& step, Clock::time_point since, Condition reached) {
    // Reached only when it lasts: the game may pass through a state on its way to another.
    Clock::time_point at;
    const bool passed = watch_.UntilSettled(reached, step.bound_ms, &at, Bound(kSettleMs));
    // The time comes from `at`, not from the clock after the call, so the settling wait is left
    // out: a state reached after 120 ms and then held is reported as 120 ms. When the bound runs
    // out ms stays empty.
    if (passed) {
        step.ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - since).count();
    }
    return passed;
}

void FieldCheck::StartManager() {
    // Read before a manager is started, or its changes to the window would become the standard
    // that later steps compare with. If the game gives no reading, the standard is all zeros.
    start_ = Read().value_or(GameReading{});
    // A manager that already runs is used as it is, since a second one would end on finding the
    // first. It goes into found_, which Run never kills.
    if (const ManagerReading running = ReadManager(); running.found) {
        manager_id_ = running.process_id;
        found_.reset(OpenProcess(kManagerAccess, FALSE, manager_id_));
        manager_line_ =
            L"already running: " + ImageOf(found_.get()) + L", pid " + std::to_wstring(manager_id_);
    } else {
        // A path in the options wins; otherwise the manager is looked for in the check's own
        // folder.
        const std::wstring program = options_.manager.empty()
                                         ? Folder(ThisProgram()) + L"TolveraManager.exe"
                                         : options_.manager;
        std::wstring error;
        started_ = ChildProcess::Start(program, L"", {}, &error);
        if (!started_) {
            manager_line_ = L"none running, and " + program + L" did not start: " + error;
            not_started_ = true;
            return;
        }
        manager_id_ = started_.Id();
        manager_line_ =
            L"started by the check: " + program + L", pid " + std::to_wstring(manager_id_);
    }
    timeline_.Note(L"manager " + manager_line_);
}

bool FieldCheck::Started(Step& step, Clock::time_point since) {
    if (not_started_) {
        step.details.push_back(
            L"no manager is running and the one beside the check did "
            L"not start; put TolveraManager.exe beside the check");
        return false;
    }
    const HWND form = WaitForMainForm(manager_id_, Manager(), Bound(kStartBoundMs));
    // Taken whether or not the form appeared, so a failed start shows its time as well.
    step.ms = MsSince(since);
    // A timeout of 0 only asks: an empty result means that the manager still runs. The exit is
    // looked at before the form, because a manager that ended has no form either and its exit code
    // says more.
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
    // The game as it was before the manager started; this step does not watch it.
    step.seen = Describe(start_);
    // Gathered only now because the facts and the signal's readings take the manager's handle.
    // They are gathered for a manager that came up wrongly too, where they help most.
    facts_ = MachineFacts(game_, signal_, Manager());
    facts_.push_back({L"signal", SignalReadings(signal_, Manager())});
    facts_.push_back({L"other game windows", OtherGames()});
    facts_.push_back({L"bounds", BoundsFact()});
    return !ended && form != nullptr && !IsWindowVisible(form);
}

// A fullscreen step also reports the client area against the screen and the style.
bool FieldCheck::Fullscreen(Step& step, Clock::time_point since) {
    const bool passed = Settled(step, since, states_.In(GameState::Fullscreen));
    // Added on failure too: the last reading then shows what was wrong with the placement.
    ClientDetail(step);
    return passed;
}

bool FieldCheck::FullscreenWithSignal(Step& step, Clock::time_point since) {
    const bool passed = Fullscreen(step, since);
    step.details.push_back(L"signal " + SignalReadings(signal_, Manager()));
    return passed;
}

// With the signal's top at 0 the manager keeps the game in its place: it puts it back after a
// move, and while the game stands there it sends it nothing.
bool FieldCheck::Held(Step& step, Clock::time_point /*since*/) {
    std::wstring delays;
    bool passed = true;
    long long longest = 0;
    // The first move that is not put back ends the loop, so the delays may read "16, 31, not
    // within 1000".
    for (int i = 0; i < kMoves && passed; ++i) {
        // Each move has its own clock, which is why the step's is not used.
        const Clock::time_point since = Clock::now();
        // Every move goes to a different place, from (40, 30) for the first to (80, 70) for the
        // fifth, so none repeats the one before.
        SendMessageW(game_, kStandinMoveGame, 40 + 10 * i, 30 + 10 * i);
        // Until is enough here, without settling: the stay is tested after the last move, for the
        // whole of kHoldMs.
        passed = watch_.Until(states_.In(GameState::Fullscreen), Bound(kWithinASecond));
        const long long ms = MsSince(since);
        longest = std::max(longest, ms);
        delays += (i == 0 ? L"" : L", ") +
                  (passed ? std::to_wstring(ms)
                          : L"not within " + std::to_wstring(Bound(kWithinASecond)));
    }
    step.details.push_back(L"put back after each move in " + delays +
                           L" ms; the longest comes near the manager's tick period");
    if (passed) {
        step.ms = longest;
        // Counted from the last put-back on, so the messages that the moves themselves caused stay
        // out: 41 before and 41 after gives 0 sent.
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
        // Staying is not enough: a manager that keeps placing the game where it already stands
        // would pass Stays but still load the game's thread.
        passed = passed && sent == 0;
    }
    return passed;
}

bool FieldCheck::Hidden(Step& step, Clock::time_point since) {
    // A hidden game that still has the foreground has not been switched away from, so both are
    // required.
    return Settled(step, since,
                   [this](const GameReading& r) { return states_.IsHidden(r) && !r.foreground; });
}

bool FieldCheck::WindowedAsAtStart(Step& step, Clock::time_point since) {
    const bool passed = Settled(step, since, IsWindowedAsAtStart());
    StyleDetail(step);
    return passed;
}

bool FieldCheck::HeldWhileHidden(Step& step, Clock::time_point /*since*/) {
    // The action has just sent the windowed request, and passing means that nothing comes of it
    // for now. There is no moment to reach, so ms stays empty; 5e then checks that the request was
    // kept.
    const bool stays = watch_.Stays(states_.In(GameState::Hidden), kHeldWhileHiddenMs);
    step.details.push_back((stays ? L"the game stays hidden " : L"the game did NOT stay hidden ") +
                           std::to_wstring(kHeldWhileHiddenMs) +
                           L" ms: a request waits for the game's return");
    return stays;
}

void FieldCheck::SetDesktopMode() {
    // A null mode asks for the one stored in the registry, the desktop's, which takes the
    // fullscreen mode away from the game.
    desktop_mode_result_ = ChangeDisplaySettingsW(nullptr, 0);
}

bool FieldCheck::DesktopModeUndone(Step& step, Clock::time_point since) {
    const bool passed = Fullscreen(step, since);
    // The result does not decide the step; it tells the reader whether there was a change to undo.
    step.details.push_back(L"the desktop's mode set back by ChangeDisplaySettingsW: result " +
                           std::to_wstring(desktop_mode_result_) +
                           (desktop_mode_result_ == DISP_CHANGE_SUCCESSFUL
                                ? L" (DISP_CHANGE_SUCCESSFUL)"
                                : L" (refused)"));
    return passed;
}

// Another process sets the fullscreen size at 16 bits per pixel: only the depth is wrong, which
// Windows' DirectDraw reports to the manager as DDERR_WRONGMODE. Under Wine only the process
// that set it sees the new depth, so the game keeps its picture and the step says nothing.
void FieldCheck::SetOtherDepth() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring error;
    // This same program does the change, started with --change-mode=800x600x16, because the mode
    // has to come from another process.
    const ChildProcess changer =
        ChildProcess::Start(self,
                            L"--change-mode=" + std::to_wstring(kFullscreenWidth) + L"x" +
                                std::to_wstring(kFullscreenHeight) + L"x16",
                            {}, &error);
    // Replaced below once the process has started; otherwise it stands with the reason.
    other_depth_result_ = L"not started: " + error;
    if (changer) {
        // Waiting here, before the step begins, means that its clock starts only when the other
        // process has ended or its bound has run out.
        const std::optional<DWORD> code = changer.WaitForExit(Bound(kExitBoundMs));
        // An exit code is unsigned while the DISP_CHANGE errors are negative, hence the cast to
        // LONG: DISP_CHANGE_BADMODE arrives as 4294967294 and is printed as -2.
        other_depth_result_ = !code.has_value() ? L"no result"
                              : *code == DISP_CHANGE_SUCCESSFUL
                                  ? L"DISP_CHANGE_SUCCESSFUL"
                                  : L"refused, " + std::to_wstring(static_cast<LONG>(*code));
    }
}

bool FieldCheck::OtherDepthUndone(Step& step, Clock::time_point since) {
    const bool passed = Fullscreen(step, since);
    step.details.push_back(L"another process set 800x600 at 16 bits per pixel: " +
                           other_depth_result_);
    return passed;
}

bool FieldCheck::Closed(Step& step, Clock::time_point since) {
    const std::optional<DWORD> code = WaitForProcessExit(Manager(), Bound(kExitBoundMs));
    // Read after the wait, so a mode that the manager restores on its way out is counted. It is
    // read directly, since the game can no longer answer.
    const DisplayReading display = ReadDisplay();
    step.seen = L"display " + Describe(display) + L" (the game window is gone)";
    if (code.has_value()) {
        step.ms = MsSince(since);
        step.details.push_back(L"the manager exited with code " + std::to_wstring(*code));
    } else {
        step.details.push_back(L"the manager still runs " + std::to_wstring(Bound(kExitBoundMs)) +
                               L" ms after the game closed");
    }
    const bool desktop = states_.IsDesktopMode(display);
    step.details.push_back(desktop ? L"the desktop has its mode back"
                                   : L"the desktop's mode was " + Describe(states_.desktop()));
    // An empty code never equals 0, so a manager that still runs fails the step just as one with
    // an error code does.
    return code == 0u && desktop;
}

void FieldCheck::StyleDetail(Step& step) const {
    const GameReading& last = watch_.Last();
    // Tells the two style words apart from those in start_, so that a failed windowed step shows
    // whether the styles or the placement was at fault.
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
    // The screen is taken to start at (0, 0), with the size that the game itself read, so the
    // position is tested along with the size.
    const RECT screen{0, 0, last.display.screen_cx, last.display.screen_cy};
    std::wstring verdict = L": exactly the screen";
    if (!EqualRect(&last.client, &screen)) {
        verdict = L": NOT the screen; the picture stands at (" + std::to_wstring(last.client.left) +
                  L"," + std::to_wstring(last.client.top) + L")";
        // Moved and cut are separate: on an 800x600 screen a client area from (3, 26) to (803,
        // 626) is only moved, while one from (0, 0) to (794, 571) is cut to 794x571.
        if (Width(last.client) < Width(screen) || Height(last.client) < Height(screen)) {
            verdict += L" and is cut to " + std::to_wstring(Width(last.client)) + L"x" +
                       std::to_wstring(Height(last.client));
        }
    }
    step.details.push_back(L"client area " + Describe(last.client) + L" against the screen " +
                           Describe(screen) + verdict);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a bare
    // border would otherwise count as a caption.
    step.details.push_back(L"style " + Hex(last.style) + L" " + Hex(last.ex_style) +
                           ((last.style & WS_CAPTION) == WS_CAPTION
                                ? L": frame and caption beyond the screen's edges"
                                : L": no frame or caption"));
    step.details.push_back(L"the game's monitor: " + DescribeMonitorOf(game_));
}

int FieldCheck::Run() {
    timeline_.Note(L"field check");
    started_up_ = Walk(kSteps[0]);
    if (started_up_) {
        // The results are not looked at here: every step runs, down to the last, which closes the
        // game, and FailedSteps gathers the failures later.
        for (const Plan& plan : std::span(kSteps).subspan(1)) {
            Walk(plan);
        }
    } else {
        // Step 7 will not run, so the game is closed here, without a judgement.
        Command(kCommandClose);
    }
    // Only a manager that the check started is ended; one that already ran belongs to the player
    // and is left alone.
    if (started_ && started_.Running()) {
        started_.Kill();
        afterwards_.push_back(L"the check ended the manager it had started");
    }
    // After the kill, so that a manager still running cannot change the mode again, and before
    // Report, so that the note gets into it.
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
    // With two failures of sixteen: "FAIL: 2 of 16 steps did not pass: 4b 5e".
    std::wstring result = failed.empty()
                              ? L"PASS: all " + std::to_wstring(steps_.size()) + L" steps passed"
                              : L"FAIL: " + std::to_wstring(failed.size()) + L" of " +
                                    std::to_wstring(steps_.size()) + L" steps did not pass:";
    for (const std::wstring& number : failed) {
        result += L" " + number;
    }
    // Only step 1 was recorded then, so the line reads "FAIL: 1 of 1 steps did not pass: 1" and
    // needs this to explain the small count.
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
        // Values start in column 18, as in the fixed lines above: "signal" gets 12 spaces. A name
        // of 18 characters or more, such as "other game windows", still gets one.
        lines.push_back(fact.name +
                        std::wstring(fact.name.size() < 18 ? 18 - fact.name.size() : 1, L' ') +
                        fact.value);
    }
    lines.insert(lines.end(), {L"", L"STEPS (ms since the request; the step's bound in brackets)"});
    for (const Step& step : steps_) {
        wchar_t head[160];
        // The widths are minimums, so a name over 40 characters, like that of 6c, pushes its
        // columns right instead of being cut. The strings behind c_str() are temporaries that live
        // until the call returns.
        std::swprintf(
            head, 160, L"%-3ls %-40ls %-7ls %6ls %ls", step.number.c_str(), step.name.c_str(),
            step.passed ? L"PASS" : L"FAIL",
            step.ms.has_value() ? (std::to_wstring(*step.ms) + L" ms").c_str() : L"",
            step.bound_ms > 0 ? (L"[" + std::to_wstring(step.bound_ms) + L"]").c_str() : L"");
        std::wstring heading = head;
        // Empty columns leave blanks at the end: 5d has neither a time nor a bound, so its line
        // ends after the verdict.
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
    // SIZE_MAX asks for more entries than there can be, and so for the whole timeline.
    for (const TimelineEntry& entry : timeline_.Last(SIZE_MAX)) {
        lines.push_back(Timeline::Format(entry));
    }

    // CR LF, for Notepad.
    std::string text;
    for (const std::wstring& line : lines) {
        text += Narrow(line) + "\r\n";
    }
    const std::wstring path = Folder(ThisProgram()) + kCheckReportName;
    // Opened as binary, because text mode would turn each CR LF into CR CR LF. If the file cannot
    // be made, the report still goes to stdout.
    if (std::FILE* file = _wfopen(path.c_str(), L"wb"); file != nullptr) {
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int RunFieldCheck(const StandinOptions& options, HWND game, HWND signal, Timeline& timeline) {
    // Set first, because Bound and BoundsFact read it during the run.
    SetBoundFactor(options.bound_factor);
    FieldCheck check(options, game, signal, timeline);
    return check.Run();
}

int ChangeModeForCheck(const StandinOptions& options) {
    // A copy, because the call takes a pointer to a mode it may write to and the options are
    // const.
    DEVMODEW mode = options.mode;
    // Without CDS_UPDATEREGISTRY the mode is not stored, so ChangeDisplaySettingsW with a null
    // mode still leads back to the desktop's own. The result is a DISP_CHANGE value, the kind that
    // SetOtherDepth reads from an exit code.
    return static_cast<int>(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr));
}

}  // namespace tolvera::wine
