#include "walker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <memory>

#include "core/identities.h"
#include "core/main_form.h"
#include "core/startup.h"
#include "sim/sim.h"

namespace tolvera::walk {
namespace {

using namespace tolvera::sim;  // NOLINT: the walk speaks the simulation's language
using Millis = std::chrono::milliseconds;

constexpr std::uint32_t kShellProcess = 10;
constexpr std::uint32_t kGameProcess = 200;
constexpr std::uint32_t kOtherProcess = 300;
constexpr std::uint32_t kHostileProcess = 400;
constexpr std::size_t kMaxHostiles = 3;  // of each sort, so that their number stays plausible
constexpr std::size_t kMaxOthers = 3;
constexpr DisplayMode kFullscreenMode{800, 600};
constexpr int kParkedSignal = 7;  // no request and no re-placement
constexpr std::size_t kClosingSteps = 4;
constexpr std::size_t kClosingGameGoes = 3;

// The calls that act on the game, the display or the run; the lookups are left out, since
// another process's windows rightly change those.
constexpr std::array<std::string_view, 12> kActingCalls{"Create",         "SetCooperativeLevel",
                                                        "SetDisplayMode", "TestCooperativeLevel",
                                                        "Release",        "Place",
                                                        "Show ",          "BringToForeground",
                                                        "Activate",       "Terminate",
                                                        "ShowMessage",    "Halt"};
// The calls that must never name another process's window.
constexpr std::array<std::string_view, 6> kCallsOnAWindow{
    "SetCooperativeLevel", "Place", "Show ", "BringToForeground", "Activate", "WindowRect"};

class ManagerRun;

// The application object as the manager sees it: the simulation's, with the manager's own
// requests to end noted and the state checked once the message loop has returned.
class WatchedApplication final : public Application {
public:
    WatchedApplication(SimApplication& app, ManagerRun& run) : app_(app), run_(run) {}

    void Initialize() override { app_.Initialize(); }
    void CreateForm(TMainForm& form) override { app_.CreateForm(form); }
    void SetShowMainForm(bool show) override { app_.SetShowMainForm(show); }
    void SetOnMessage(MessageHook* hook) override {
        hook_.inner = hook;
        app_.SetOnMessage(hook == nullptr ? nullptr : &hook_);
    }
    void SetTimer1Enabled(bool enabled) override { app_.SetTimer1Enabled(enabled); }
    void Run() override;
    void Terminate() override;
    bool Terminated() const override { return app_.Terminated(); }
    void ProcessMessages() override { app_.ProcessMessages(); }
    void WaitForMessage(std::chrono::milliseconds timeout) override {
        app_.WaitForMessage(timeout);
    }
    void ShowMessage(const wchar_t* text) override { app_.ShowMessage(text); }
    void Halt() override { app_.Halt(); }

private:
    // The manager's hook, with what it decided about each message checked.
    struct CheckedHook final : MessageHook {
        explicit CheckedHook(ManagerRun& owner) : run(owner) {}
        void ProssesSysMessage(const Message& Msg, bool& Handle) override;
        ManagerRun& run;
        MessageHook* inner = nullptr;
    };

    SimApplication& app_;
    ManagerRun& run_;
    CheckedHook hook_{run_};
};

class ManagerRun {
public:
    ManagerRun(const Events& events, bool harmless_hostiles)
        : events_(events), harmless_(harmless_hostiles) {}
    ManagerRun(const ManagerRun&) = delete;
    ManagerRun& operator=(const ManagerRun&) = delete;

    Outcome Go();
    std::vector<std::string> ActingCalls() const;

    void AfterLoop();
    void ManagerTerminated() { ++manager_terminates_; }
    void CheckHookDecision(const Message& message, bool dropped);

private:
    void BeforeTick(int n);
    void Apply(const Event& event);
    void Closing(std::size_t step);
    void CheckState();
    void CheckOuterTickDone();
    void ScanLog();
    void CheckEnd(int exit_code);
    void Fail(std::string check, std::string detail);

    TMainForm* Form() const { return sim_.app.form(); }
    const SimDisplayObject* Held() const;
    WindowHandle AddGame();
    WindowHandle AddSignal(int left, int top);
    void AddTaskbar();
    WindowHandle TargetWindow(std::int32_t target) const;
    void Drop(std::deque<WindowHandle>& windows);
    bool GameAndSignalPresent() const { return game_ != kNoWindow && signal_ != kNoWindow; }

    const Events& events_;
    const bool harmless_;
    Sim sim_;
    WatchedApplication app_{sim_.app, *this};
    std::optional<Failure> failure_;
    std::size_t events_used_ = 0;
    Coverage coverage_;

    WindowHandle game_ = kNoWindow;
    WindowHandle signal_ = kNoWindow;
    WindowHandle taskbar_ = kNoWindow;
    WindowHandle start_ = kNoWindow;
    std::deque<WindowHandle> others_;
    std::deque<WindowHandle> hostile_signals_;
    std::deque<WindowHandle> hostile_games_;
    std::uint32_t next_hostile_process_ = kHostileProcess;

    std::size_t scanned_ = 0;
    bool terminate_seen_ = false;
    int ticks_after_terminate_ = 0;
    int manager_terminates_ = 0;
    bool game_closed_ = false;

    // What the outer tick that is running must have done by its end.
    bool outer_open_ = false;
    bool windows_changed_inside_ = false;
    bool expect_link_ = false;
    bool expect_end_ = false;
    int terminates_before_ = 0;
};

void WatchedApplication::Run() {
    app_.Run();
    run_.AfterLoop();
}

void WatchedApplication::Terminate() {
    run_.ManagerTerminated();
    app_.Terminate();
}

void WatchedApplication::CheckedHook::ProssesSysMessage(const Message& Msg, bool& Handle) {
    inner->ProssesSysMessage(Msg, Handle);
    run.CheckHookDecision(Msg, Handle);
}

// Exactly the screen-saver command goes, and only while the game is fullscreen in front.
void ManagerRun::CheckHookDecision(const Message& message, bool dropped) {
    const TMainForm* form = Form();
    const bool screen_saver = message.message == kWmSysCommand && message.wParam == 0xF140;
    const bool guard = form != nullptr && form->FullscreenOn && !form->GameHidden;
    if (dropped != (screen_saver && guard)) {
        Fail("screen-saver-guard", std::string("the hook ") + (dropped ? "dropped" : "passed") +
                                       " message " + Hex(message.message) + " wParam " +
                                       Hex(message.wParam) + (guard ? " while" : " while not") +
                                       " fullscreen in front");
    }
}

void ManagerRun::Fail(std::string check, std::string detail) {
    if (failure_) {
        return;
    }
    const std::size_t size = sim_.log.size();
    failure_ = Failure{std::move(check), std::move(detail), sim_.app.ticks(), events_used_,
                       sim_.log.Dump(size > 40 ? size - 40 : 0)};
}

const SimDisplayObject* ManagerRun::Held() const {
    const TMainForm* form = Form();
    if (form == nullptr || !form->FDD7) {
        return nullptr;
    }
    return dynamic_cast<const SimDisplayObject*>(form->FDD7.get());
}

WindowHandle ManagerRun::AddGame() {
    return sim_.windows.AddWindow(
        {"game", kGameClass, kGameTitle, kGameProcess, {100, 100, 906, 724}, true, false});
}

// Of no size, so that coordinates at the ends of the range stay representable.
WindowHandle ManagerRun::AddSignal(int left, int top) {
    return sim_.windows.AddWindow(
        {"signal", kGameClass, kSignalTitle, kGameProcess, {left, top, left, top}, true, false});
}

void ManagerRun::AddTaskbar() {
    taskbar_ = sim_.windows.AddWindow(
        {"taskbar", kTaskbarClass, L"", kShellProcess, {0, 994, 1280, 1024}, true, true});
    start_ = sim_.windows.AddChild(
        taskbar_, {"start", kStartButtonClass, L"Start", kShellProcess, {0, 994, 48, 1024}});
}

WindowHandle ManagerRun::TargetWindow(std::int32_t target) const {
    switch (static_cast<Target>(target)) {
        case Target::Game:
            return game_;
        case Target::Signal:
            return signal_;
        case Target::Other:
            return others_.empty() ? kNoWindow : others_.back();
        case Target::Taskbar:
            return taskbar_;
        case Target::Start:
            return start_;
        case Target::HostileSignal:
            return hostile_signals_.empty() ? kNoWindow : hostile_signals_.back();
        case Target::HostileGame:
            return hostile_games_.empty() ? kNoWindow : hostile_games_.back();
        case Target::Manager:
            return sim_.app.main_window();
        case Target::None:
        case Target::Count_:
            break;
    }
    return kNoWindow;
}

void ManagerRun::Drop(std::deque<WindowHandle>& windows) {
    if (!windows.empty()) {
        sim_.windows.Remove(windows.front());
        windows.pop_front();
    }
}

Outcome ManagerRun::Go() {
    AddTaskbar();
    others_.push_back(sim_.windows.AddWindow(
        {"other", L"Notepad", L"notes.txt - Notepad", kOtherProcess, {50, 50, 650, 450}}));
    signal_ = AddSignal(5, 5);
    game_ = AddGame();
    sim_.windows.SetForegroundWindow(game_);
    // Generous: a tick comes every 10 ms, nested ones included; the closing sets its own.
    sim_.app.SetTimeLimit(Millis(30 * static_cast<int>(events_.size() + 50)));
    sim_.app.AtTick(1, [this] { BeforeTick(1); });

    const int exit_code =
        ManagerMain(ManagerPlatform{app_, sim_.windows, sim_.display, sim_.power, sim_.instance});
    CheckEnd(exit_code);
    if (!sim_.app.message_boxes().empty()) {
        ++coverage_.fatal_ends;
    } else if (events_used_ < events_.size()) {
        ++coverage_.early_ends;
    } else {
        ++coverage_.closing_ends;
    }
    return Outcome{failure_, sim_.app.ticks(), events_used_, coverage_};
}

std::vector<std::string> ManagerRun::ActingCalls() const {
    std::vector<std::string> calls;
    for (const std::string& entry : sim_.log.entries()) {
        if (std::any_of(kActingCalls.begin(), kActingCalls.end(),
                        [&entry](std::string_view p) { return entry.starts_with(p); })) {
            calls.push_back(entry);
        }
    }
    return calls;
}

void ManagerRun::BeforeTick(int n) {
    ScanLog();
    CheckState();
    const TMainForm* form = Form();
    const bool outer = form != nullptr && form->TicksInProgress() == 0;
    if (outer) {
        CheckOuterTickDone();
    }
    if (form != nullptr) {
        long long& bucket = !outer               ? coverage_.nested
                            : !form->GameLinked  ? coverage_.waiting
                            : form->GameHidden   ? coverage_.hidden
                            : form->FullscreenOn ? coverage_.shown
                                                 : coverage_.windowed;
        ++bucket;
    }
    if (terminate_seen_) {
        ++ticks_after_terminate_;
        if (outer) {
            Fail("tick-after-terminate",
                 "a new tick began after the end of the run was asked for, so the loop did "
                 "not take the quit message");
        } else if (ticks_after_terminate_ > 2) {
            Fail("tick-after-terminate", "more than two ticks after the end was asked for");
        }
    }

    const std::size_t index = static_cast<std::size_t>(n - 1);
    const bool game_before = game_ != kNoWindow;
    const bool signal_before = signal_ != kNoWindow;
    if (index < events_.size()) {
        Apply(events_[index]);
        events_used_ = index + 1;
    } else {
        Closing(index - events_.size());
    }
    // Another process's windows are left out: the link and the end follow the game's alone.
    const bool changed =
        game_before != (game_ != kNoWindow) || signal_before != (signal_ != kNoWindow) ||
        (index < events_.size() &&
         (events_[index].kind == Kind::GameReplace || events_[index].kind == Kind::SignalReplace));

    if (outer) {
        outer_open_ = true;
        windows_changed_inside_ = false;
        expect_link_ = GameAndSignalPresent();
        expect_end_ = form->GameLinked && game_ == kNoWindow;
        terminates_before_ = manager_terminates_;
    } else if (changed) {
        windows_changed_inside_ = true;
    }
    sim_.app.AtTick(n + 1, [this, n] { BeforeTick(n + 1); });
}

void ManagerRun::Apply(const Event& e) {
    SimWindowManager& w = sim_.windows;
    switch (e.kind) {
        case Kind::Quiet:
        case Kind::Count_:
            break;
        case Kind::GameAppear:
            if (game_ == kNoWindow) {
                game_ = AddGame();
                if (e.a != 0) {
                    w.SetForegroundWindow(game_);
                }
            }
            break;
        case Kind::GameVanish:
            w.Remove(game_);
            game_ = kNoWindow;
            break;
        case Kind::GameReplace:
            if (game_ != kNoWindow) {
                const bool in_front = w.foreground() == game_;
                w.Remove(game_);
                game_ = AddGame();
                if (in_front || e.a != 0) {
                    w.SetForegroundWindow(game_);
                }
            }
            break;
        case Kind::SignalAppear:
            if (signal_ == kNoWindow) {
                signal_ = AddSignal(e.a, e.b);
            }
            break;
        case Kind::SignalVanish:
            w.Remove(signal_);
            signal_ = kNoWindow;
            break;
        case Kind::SignalReplace:
            w.Remove(signal_);
            signal_ = AddSignal(e.a, e.b);
            break;
        case Kind::SignalMove:
            if (signal_ != kNoWindow) {
                w.MoveTo(signal_, e.a, e.b);
            }
            break;
        case Kind::SignalUnreadable:
            if (signal_ != kNoWindow) {
                w.Edit(signal_).info_fails = e.a != 0;
            }
            break;
        case Kind::Foreground: {
            const WindowHandle target = TargetWindow(e.a);
            if (target != kNoWindow || static_cast<Target>(e.a) == Target::None) {
                w.SetForegroundWindow(target);
            }
            break;
        }
        case Kind::Active: {
            const WindowHandle target = TargetWindow(e.a);
            if (target != kNoWindow || static_cast<Target>(e.a) == Target::None) {
                w.SetActiveWindow(target);
            }
            break;
        }
        case Kind::Screen: {
            const ScreenMode m =
                kScreenModes[static_cast<std::size_t>(e.a) % std::size(kScreenModes)];
            // Only a program holding the display can switch it away from the desktop's mode.
            if (e.b != 0 && sim_.display.exclusive_owner() != nullptr) {
                w.SetDisplayMode(DisplayMode{m.width, m.height});
            } else {
                w.SetDesktopMode(DisplayMode{m.width, m.height});
            }
            break;
        }
        case Kind::Frame:
            w.SetMetric(SystemMetric::CxDlgFrame, e.a);
            w.SetMetric(SystemMetric::CyDlgFrame, e.a);
            w.SetMetric(SystemMetric::CyCaption, e.b);
            break;
        case Kind::DdFault:
            sim_.display.Script(static_cast<DdCall>(e.a % static_cast<int>(DdCall::Count_)),
                                kDdResults[static_cast<std::size_t>(e.b) % std::size(kDdResults)],
                                e.c);
            break;
        case Kind::DdHeal:
            sim_.display.Heal();
            break;
        case Kind::HostileSignal:
            if (hostile_signals_.size() >= kMaxHostiles) {
                Drop(hostile_signals_);
            }
            hostile_signals_.push_back(
                w.AddWindow({"hostile-signal",
                             kGameClass,
                             harmless_ ? L"connect_window_0000000000000000" : kSignalTitle,
                             next_hostile_process_++,
                             {e.a, e.b, e.a, e.b}}));
            break;
        case Kind::HostileSignalMove:
            if (!hostile_signals_.empty()) {
                w.MoveTo(hostile_signals_.back(), e.a, e.b);
            }
            break;
        case Kind::HostileSignalVanish:
            Drop(hostile_signals_);
            break;
        case Kind::HostileGame:
            if (hostile_games_.size() >= kMaxHostiles) {
                Drop(hostile_games_);
            }
            hostile_games_.push_back(w.AddWindow({"hostile-game",
                                                  e.a != 0 ? L"Chrome_WidgetWin_1" : kGameClass,
                                                  harmless_ ? L"Tolvera - Notes" : kGameTitle,
                                                  next_hostile_process_++,
                                                  {0, 0, 640, 480}}));
            if (e.b != 0) {
                w.SetForegroundWindow(hostile_games_.back());
            }
            break;
        case Kind::HostileGameVanish:
            Drop(hostile_games_);
            break;
        case Kind::OtherAppear:
            if (others_.size() >= kMaxOthers) {
                Drop(others_);
            }
            others_.push_back(w.AddWindow(
                {"other", L"Notepad", L"notes.txt - Notepad", kOtherProcess, {60, 60, 660, 460}}));
            w.SetForegroundWindow(others_.back());
            break;
        case Kind::OtherVanish:
            Drop(others_);
            break;
        case Kind::TaskbarRestart:
            w.Remove(taskbar_);
            AddTaskbar();
            break;
        case Kind::TaskbarGone:
            w.Remove(taskbar_);
            taskbar_ = start_ = kNoWindow;
            break;
        case Kind::Post: {
            const PostedMessage m =
                kPostedMessages[static_cast<std::size_t>(e.a) % std::size(kPostedMessages)];
            sim_.app.Post(
                Message{e.b != 0 ? kNoWindow : sim_.app.main_window(), m.message, m.wParam});
            break;
        }
        case Kind::Close:
            if (e.a != 0) {
                sim_.app.Post(
                    Message{w.FindTopLevel(L"TApplication", nullptr), kWmClose, 0, 0, 0, 0, 0});
            } else {
                sim_.app.PostClose();
            }
            break;
        case Kind::EndSession:
            sim_.app.EndSession(e.a != 0);
            break;
    }
}

// Every run ends with the game: linked for certain, then gone.
void ManagerRun::Closing(std::size_t step) {
    SimWindowManager& w = sim_.windows;
    if (step == 0) {
        if (game_ == kNoWindow) {
            game_ = AddGame();
        }
        if (signal_ == kNoWindow) {
            signal_ = AddSignal(kParkedSignal, kParkedSignal);
        }
        w.MoveTo(signal_, kParkedSignal, kParkedSignal);
        w.Edit(signal_).info_fails = false;
    } else if (step == kClosingGameGoes) {
        w.Remove(game_);
        w.Remove(signal_);
        game_ = signal_ = kNoWindow;
        game_closed_ = true;
        sim_.app.SetTimeLimit(sim_.app.now() + Millis(500));
    }
}

void ManagerRun::CheckState() {
    const TMainForm* form = Form();
    const SimDisplayDriver& dd = sim_.display;
    if (dd.alive() > 1) {
        Fail("two-objects", std::to_string(dd.alive()) + " DirectDraw objects alive");
    }
    if (form != nullptr) {
        if (dd.alive() != (form->FDD7 ? 1 : 0)) {
            Fail("object-leaked", "a DirectDraw object is alive that FDD7 does not hold");
        }
        if (form->FullscreenOn && !form->GameLinked) {
            Fail("fullscreen-unlinked", "FullscreenOn without GameLinked");
        }
        if (form->GameHidden && !form->FullscreenOn) {
            Fail("hidden-not-fullscreen", "GameHidden without FullscreenOn");
        }
        if (form->TicksInProgress() > 2) {
            Fail("nesting", std::to_string(form->TicksInProgress()) + " ticks in progress");
        }
        if (sim_.power.display_kept_on() != form->ScreenSaverGuardActive()) {
            Fail("power-request", "the keep-display-on request does not follow the guard");
        }
    }
    const SimDisplayObject* owner = dd.exclusive_owner();
    if (sim_.windows.display_mode() == kFullscreenMode && owner == nullptr) {
        Fail("mode-without-exclusive", "the display is in 800x600 with no exclusive object");
    }
    if (owner != nullptr) {
        if (owner != Held()) {
            Fail("exclusive-not-held", "an exclusive object is alive that FDD7 does not hold");
        } else if (!form->FullscreenOn || form->GameHidden) {
            Fail("display-kept",
                 std::string("an exclusive object is held while ") +
                     (form->GameHidden ? "the game is hidden" : "the game is windowed"));
        }
    }
}

void ManagerRun::CheckOuterTickDone() {
    if (!outer_open_) {
        return;
    }
    outer_open_ = false;
    const TMainForm* form = Form();
    if (form == nullptr || windows_changed_inside_ || sim_.app.halted()) {
        return;
    }
    if (expect_link_ && !form->GameLinked) {
        Fail("no-link", "a tick that found the game and its signal window did not link");
    }
    if (expect_end_ && manager_terminates_ == terminates_before_) {
        Fail("no-end", "a tick after the link that found no game window did not ask for the end");
    }
}

void ManagerRun::ScanLog() {
    const std::vector<std::string>& entries = sim_.log.entries();
    for (; scanned_ < entries.size(); ++scanned_) {
        const std::string& entry = entries[scanned_];
        if (entry == "Terminate") {
            terminate_seen_ = true;
        }
        if (entry.find("hostile") != std::string::npos &&
            std::any_of(kCallsOnAWindow.begin(), kCallsOnAWindow.end(),
                        [&entry](std::string_view p) { return entry.starts_with(p); })) {
            Fail("hostile-acted", "the manager acted on another process's window: " + entry);
        }
    }
}

void ManagerRun::AfterLoop() {
    ScanLog();
    CheckState();
    CheckOuterTickDone();
}

void ManagerRun::CheckEnd(int exit_code) {
    ScanLog();
    CheckState();
    if (exit_code != 0) {
        Fail("exit-code", "exit code " + std::to_string(exit_code));
    }
    if (sim_.app.timed_out()) {
        Fail("no-end", game_closed_ ? "the run did not end after the linked game closed"
                                    : "the run went past its time limit");
    }
    if (!sim_.app.halted()) {
        Fail("no-program-end", "the program end did not run");
    }
    if (sim_.log.Count("FormDestroy") != 1) {
        Fail("form-destroy",
             "FormDestroy ran " + std::to_string(sim_.log.Count("FormDestroy")) + " times");
    }
    if (sim_.display.alive() != 0) {
        Fail("object-leaked", "a DirectDraw object is still alive at the end");
    }
    if (sim_.display.max_alive() > 1) {
        Fail("two-objects", "two DirectDraw objects were alive at once");
    }
    if (sim_.windows.display_mode() != sim_.windows.desktop_mode()) {
        Fail("display-not-restored", "the display is not in the desktop's mode at the end");
    }
    if (sim_.power.display_kept_on()) {
        Fail("power-request", "the keep-display-on request outlives the manager");
    }
    // The simulation notes a tick that an event ends before the manager sees it; only the
    // manager's own calls count.
    for (const std::string& call : sim_.log.AfterEnd()) {
        if (!call.starts_with("Tick ")) {
            Fail("call-after-end", "a platform call after the program end: " + call);
        }
    }
    for (const MessageBoxRecord& box : sim_.app.message_boxes()) {
        if (box.text != kInitErrorText) {
            Fail("message-box", "an unexpected message box: " + Narrow(box.text));
        }
    }
}

bool HostileTookPart(const Events& events, std::size_t used) {
    return std::any_of(events.begin(),
                       events.begin() + static_cast<std::ptrdiff_t>(std::min(used, events.size())),
                       [](const Event& e) {
                           return e.kind == Kind::HostileSignal || e.kind == Kind::HostileGame;
                       });
}

}  // namespace

Coverage& Coverage::operator+=(const Coverage& other) {
    waiting += other.waiting;
    windowed += other.windowed;
    shown += other.shown;
    hidden += other.hidden;
    nested += other.nested;
    fatal_ends += other.fatal_ends;
    early_ends += other.early_ends;
    closing_ends += other.closing_ends;
    return *this;
}

std::string ClosingSequence() {
    return "the game and its signal window are made present, with the signal readable at "
           "(7, 7); " +
           std::to_string(kClosingGameGoes) + " ticks later both go (" +
           std::to_string(kClosingSteps) + " steps in all)";
}

Outcome Walk(const Events& events) {
    std::vector<std::string> acting;
    Outcome outcome;
    {
        ManagerRun run(events, false);
        outcome = run.Go();
        if (outcome.failure || !HostileTookPart(events, outcome.events_used)) {
            return outcome;
        }
        acting = run.ActingCalls();
    }
    ManagerRun twin(events, true);
    const Outcome harmless = twin.Go();
    const std::vector<std::string> expected = twin.ActingCalls();
    const auto [mine, theirs] =
        std::mismatch(acting.begin(), acting.end(), expected.begin(), expected.end());
    if (mine != acting.end() || theirs != expected.end() || harmless.failure) {
        std::string detail = "another process's windows changed what the manager did: ";
        detail += mine == acting.end() ? "(nothing)" : *mine;
        detail += " where, with them under harmless titles, it did ";
        detail += theirs == expected.end() ? "(nothing)" : *theirs;
        if (harmless.failure) {
            detail += "; the harmless run itself failed: " + harmless.failure->detail;
        }
        const auto at = static_cast<std::size_t>(mine - acting.begin());
        std::string trace;
        for (std::size_t i = at > 20 ? at - 20 : 0; i < std::min(acting.size(), at + 5); ++i) {
            trace += acting[i] + "\n";
        }
        outcome.failure =
            Failure{"hostile-influence", detail, outcome.ticks, outcome.events_used, trace};
    }
    return outcome;
}

}  // namespace tolvera::walk
