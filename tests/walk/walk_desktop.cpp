/*
 * Turns the walk's events into changes of the simulated desktop and keeps the handles of the
 * windows it put there, with kNoWindow or an empty queue for what is absent. SetUp must run first,
 * as it fills those handles; Apply then sends an event to its handler, which reads a, b and c in
 * the way of its own kind. Handlers that move or edit a window skip the event when that window is
 * absent, so a list with events dropped can still be replayed. Closing finally brings whatever
 * state is left to a present game with a readable signal, then takes both away.
 */
#include "walk_desktop.h"

#include <chrono>
#include <iterator>
#include <optional>

#include "core/identities.h"
#include "sim/game_desk.h"
#include "walker.h"

namespace tolvera::walk {
namespace {

using namespace tolvera::sim;  // NOLINT: the walk speaks the simulation's language
using Millis = std::chrono::milliseconds;

constexpr std::size_t kMaxHostiles = 3;  // of each sort, so that their number stays plausible
constexpr std::size_t kMaxOthers = 3;
constexpr int kParkedSignal = 7;  // no request and no re-placement
// Steps count from 0, so the game goes in the last of the 4. Steps 1 and 2 change nothing and
// leave the manager ticks in which to link.
constexpr std::size_t kClosingSteps = 4;
constexpr std::size_t kClosingGameGoes = 3;

}  // namespace

// With harmless the same events still add the hostile windows, but under titles other than
// kSignalTitle and kGameTitle.
WalkDesktop::WalkDesktop(sim::Sim& sim, bool harmless)
    : sim_(sim), harmless_(harmless), next_hostile_process_(kHostileProcess) {}

void WalkDesktop::SetUp() {
    const GameDesk desk(sim_, SignalRect(5, 5));
    taskbar_ = desk.taskbar;
    start_ = desk.start_button;
    // The desk's own other window counts towards kMaxOthers and, being the oldest, is the first
    // that Drop removes.
    others_.push_back(desk.other);
    signal_ = desk.signal;
    game_ = desk.game;
}

void WalkDesktop::Disturb(const Event& event) {
    if (game_ == kNoWindow) {
        return;
    }
    SimWindowManager& w = sim_.windows;
    SimWindow& game = w.Edit(game_);
    switch (static_cast<Disturbance>(event.a)) {
        case Disturbance::Moved:
            w.MoveTo(game_, event.b, event.c);
            break;
        case Disturbance::Resized:
            // Only the far edges change, so the window keeps its corner: a left edge of 100 gives
            // a right edge of 740.
            game.traits.rect.right = game.traits.rect.left + 640;
            game.traits.rect.bottom = game.traits.rect.top + 480;
            break;
        case Disturbance::Minimized:
            game.minimized = true;
            break;
        case Disturbance::Maximized:
            w.Maximize(game_);
            break;
        case Disturbance::Hidden:
            game.traits.visible = false;
            break;
        case Disturbance::NoLongerTopmost:
            game.traits.topmost = false;
            break;
        case Disturbance::Covered:
        case Disturbance::CoveredHidden: {
            // A cover shares others_ with ordinary windows: it can push out the oldest of them,
            // Target::Other then means the cover, and OtherVanish can remove it later.
            MakeRoom(others_, kMaxOthers);
            const bool visible = static_cast<Disturbance>(event.a) == Disturbance::Covered;
            others_.push_back(w.AddWindow({"cover",
                                           L"tooltips_class32",
                                           L"",
                                           kOtherProcess,
                                           {40, 40, 240, 60},
                                           visible,
                                           true}));
            break;
        }
        case Disturbance::Count_:
            break;
    }
}

WindowHandle WalkDesktop::AddGame() {
    return AddGameWindow(sim_.windows);
}

// Of no size, so that coordinates at the ends of the range stay representable.
Rect WalkDesktop::SignalRect(int left, int top) {
    return Rect{left, top, left, top};
}

WindowHandle WalkDesktop::AddSignal(int left, int top) {
    return AddSignalWindow(sim_.windows, SignalRect(left, top));
}

void WalkDesktop::AddTaskbar() {
    // The sim:: is needed because inside this method the plain name finds the member and not the
    // simulation's function.
    const Taskbar taskbar = sim::AddTaskbar(sim_.windows);
    taskbar_ = taskbar.bar;
    start_ = taskbar.start;
}

// The queues answer with their newest window while Drop takes the oldest, so a target stays the
// same until a newer window is added or the queue runs empty.
WindowHandle WalkDesktop::TargetWindow(std::int32_t target) const {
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

std::optional<WindowHandle> WalkDesktop::FocusTarget(std::int32_t target) const {
    const WindowHandle window = TargetWindow(target);
    // kNoWindow alone is ambiguous. Target::None returns it as a real choice, passed on as the new
    // foreground or active window; a target that is not there gives nullopt, and the caller skips
    // the event.
    if (window != kNoWindow || static_cast<Target>(target) == Target::None) {
        return window;
    }
    return std::nullopt;
}

void WalkDesktop::Drop(std::deque<WindowHandle>& windows) {
    if (!windows.empty()) {
        sim_.windows.Remove(windows.front());
        windows.pop_front();
    }
}

// Call it before adding a window: at 3 of 3 it removes one and the addition brings the count back
// to 3. It removes one at most, so skipping it once would leave the queue over the limit.
void WalkDesktop::MakeRoom(std::deque<WindowHandle>& windows, std::size_t most) {
    if (windows.size() >= most) {
        Drop(windows);
    }
}

void WalkDesktop::Apply(const Event& e) {
    switch (e.kind) {
        case Kind::Quiet:
        case Kind::UnderWine:  // a run's platform, made before its first tick
        case Kind::Count_:
            return;
        case Kind::GameAppear:
            return OnGameAppear(e);
        case Kind::GameVanish:
            return OnGameVanish();
        case Kind::GameReplace:
            return OnGameReplace(e);
        case Kind::SignalAppear:
            return OnSignalAppear(e);
        case Kind::SignalVanish:
            return OnSignalVanish();
        case Kind::SignalReplace:
            return OnSignalReplace(e);
        case Kind::SignalMove:
            return OnSignalMove(e);
        case Kind::SignalUnreadable:
            return OnSignalUnreadable(e);
        case Kind::Foreground:
            return OnForeground(e);
        case Kind::Active:
            return OnActive(e);
        case Kind::Screen:
            return OnScreen(e);
        case Kind::Frame:
            return OnFrame(e);
        case Kind::DdFault:
            return OnDdFault(e);
        case Kind::DdHeal:
            return sim_.display.Heal();
        case Kind::HostileSignal:
            return OnHostileSignal(e);
        case Kind::HostileSignalMove:
            return OnHostileSignalMove(e);
        case Kind::HostileSignalVanish:
            return Drop(hostile_signals_);
        case Kind::HostileGame:
            return OnHostileGame(e);
        case Kind::HostileGameVanish:
            return Drop(hostile_games_);
        case Kind::OtherAppear:
            return OnOtherAppear();
        case Kind::OtherVanish:
            return Drop(others_);
        case Kind::GameDisturbed:
            return Disturb(e);
        case Kind::TaskbarRestart:
            return OnTaskbarRestart();
        case Kind::TaskbarGone:
            return OnTaskbarGone();
        case Kind::Post:
            return OnPost(e);
        case Kind::Close:
            return OnClose(e);
        case Kind::EndSession:
            return sim_.app.EndSession(e.a != 0 ? SessionEnd::Ending : SessionEnd::Cancelled);
        case Kind::GameHangs:
            // Set for the process whether or not a game window exists, so Closing has to set it
            // back to Answering.
            return sim_.windows.SetThreadState(
                kGameProcess, e.a == 0 ? ThreadState::Answering : ThreadState::Hung);
    }
}

void WalkDesktop::OnGameAppear(const Event& e) {
    if (game_ == kNoWindow) {
        game_ = AddGame();
        if (e.a != 0) {
            sim_.windows.SetForegroundWindow(game_);
        }
    }
}

void WalkDesktop::OnGameVanish() {
    // Runs even when there is no game, so Remove has to accept kNoWindow. OnSignalVanish,
    // OnSignalReplace and the taskbar handlers rely on the same.
    sim_.windows.Remove(game_);
    game_ = kNoWindow;
}

void WalkDesktop::OnGameReplace(const Event& e) {
    if (game_ != kNoWindow) {
        SimWindowManager& w = sim_.windows;
        // Read before the removal, while the old handle still tells. The new game takes over the
        // foreground the old one had; a nonzero a gives it the foreground in any case.
        const bool in_front = w.foreground() == game_;
        w.Remove(game_);
        game_ = AddGame();
        if (in_front || e.a != 0) {
            w.SetForegroundWindow(game_);
        }
    }
}

void WalkDesktop::OnSignalAppear(const Event& e) {
    if (signal_ == kNoWindow) {
        signal_ = AddSignal(e.a, e.b);
    }
}

void WalkDesktop::OnSignalVanish() {
    sim_.windows.Remove(signal_);
    signal_ = kNoWindow;
}

void WalkDesktop::OnSignalReplace(const Event& e) {
    sim_.windows.Remove(signal_);
    signal_ = AddSignal(e.a, e.b);
}

void WalkDesktop::OnSignalMove(const Event& e) {
    if (signal_ != kNoWindow) {
        sim_.windows.MoveTo(signal_, e.a, e.b);
    }
}

void WalkDesktop::OnSignalUnreadable(const Event& e) {
    if (signal_ != kNoWindow) {
        sim_.windows.Edit(signal_).info_fails = e.a != 0;
    }
}

void WalkDesktop::OnForeground(const Event& e) {
    if (const std::optional<WindowHandle> target = FocusTarget(e.a)) {
        sim_.windows.SetForegroundWindow(*target);
    }
}

void WalkDesktop::OnActive(const Event& e) {
    if (const std::optional<WindowHandle> target = FocusTarget(e.a)) {
        sim_.windows.SetActiveWindow(*target);
    }
}

void WalkDesktop::OnScreen(const Event& e) {
    // The cast comes before the remainder, so a negative a also lands inside the table.
    const ScreenMode m = kScreenModes[static_cast<std::size_t>(e.a) % std::size(kScreenModes)];
    // Only a program holding the display can switch it away from the desktop's mode.
    if (e.b != 0 && sim_.display.exclusive_owner() != nullptr) {
        sim_.windows.SetDisplayMode(DisplayMode{m.width, m.height});
    } else {
        // A nonzero b with no exclusive owner ends up here too and changes the desktop's mode
        // instead.
        sim_.windows.SetDesktopMode(DisplayMode{m.width, m.height});
    }
}

void WalkDesktop::OnFrame(const Event& e) {
    SimWindowManager& w = sim_.windows;
    w.SetMetric(SystemMetric::CxDlgFrame, e.a);
    w.SetMetric(SystemMetric::CyDlgFrame, e.a);
    w.SetMetric(SystemMetric::CyCaption, e.b);
}

void WalkDesktop::OnDdFault(const Event& e) {
    // Here a must not be negative: the remainder is taken on a signed value and would keep its
    // sign, while b is cast to unsigned first.
    sim_.display.Script(static_cast<DdCall>(e.a % static_cast<int>(DdCall::Count_)),
                        kDdResults[static_cast<std::size_t>(e.b) % std::size(kDdResults)], e.c);
}

void WalkDesktop::OnHostileSignal(const Event& e) {
    MakeRoom(hostile_signals_, kMaxHostiles);
    // The rectangle has no size, as in SignalRect, and the process number is counted up for each
    // window, so no two hostile windows share a process.
    hostile_signals_.push_back(
        sim_.windows.AddWindow({"hostile-signal",
                                kGameClass,
                                harmless_ ? L"connect_window_0000000000000000" : kSignalTitle,
                                next_hostile_process_++,
                                {e.a, e.b, e.a, e.b}}));
}

void WalkDesktop::OnHostileSignalMove(const Event& e) {
    if (!hostile_signals_.empty()) {
        sim_.windows.MoveTo(hostile_signals_.back(), e.a, e.b);
    }
}

void WalkDesktop::OnHostileGame(const Event& e) {
    MakeRoom(hostile_games_, kMaxHostiles);
    hostile_games_.push_back(sim_.windows.AddWindow({"hostile-game",
                                                     e.a != 0 ? L"Chrome_WidgetWin_1" : kGameClass,
                                                     harmless_ ? L"Tolvera - Notes" : kGameTitle,
                                                     next_hostile_process_++,
                                                     {0, 0, 640, 480}}));
    if (e.b != 0) {
        sim_.windows.SetForegroundWindow(hostile_games_.back());
    }
}

void WalkDesktop::OnOtherAppear() {
    MakeRoom(others_, kMaxOthers);
    others_.push_back(AddOtherWindow(sim_.windows, {60, 60, 660, 460}));
    sim_.windows.SetForegroundWindow(others_.back());
}

void WalkDesktop::OnTaskbarRestart() {
    sim_.windows.Remove(taskbar_);
    AddTaskbar();
}

void WalkDesktop::OnTaskbarGone() {
    sim_.windows.Remove(taskbar_);
    // The start button's handle goes with the bar's; otherwise Target::Start would still return a
    // window of the removed taskbar.
    taskbar_ = start_ = kNoWindow;
}

void WalkDesktop::OnPost(const Event& e) {
    const PostedMessage m =
        kPostedMessages[static_cast<std::size_t>(e.a) % std::size(kPostedMessages)];
    sim_.app.Post(Message{e.b != 0 ? kNoWindow : sim_.app.main_window(), m.message, m.wparam});
}

void WalkDesktop::OnClose(const Event& e) {
    if (e.a != 0) {
        sim_.app.Post(
            Message{sim_.windows.FindTopLevel(L"TApplication", nullptr), kWmClose, 0, 0, 0, 0, 0});
    } else {
        sim_.app.PostClose();
    }
}

// Every run ends with the game: linked for certain, then gone.
void WalkDesktop::Closing(std::size_t step) {
    SimWindowManager& w = sim_.windows;
    if (step == 0) {
        // The walk may have left the game hung, the signal unreadable or moved, or either window
        // missing; this step undoes each of these so that the manager can link.
        sim_.windows.SetThreadState(kGameProcess, ThreadState::Answering);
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
        // From here the manager has 500 ms of simulated time to end: closing at 12000 ms sets the
        // limit to 12500, and RunEnded reports a run that timed out as NoEnd.
        sim_.app.SetTimeLimit(sim_.app.now() + Millis(500));
    }
}

// The step counts follow the constants, but (7, 7) is plain text and has to be changed together
// with kParkedSignal.
std::string ClosingSequence() {
    return "the game and its signal window are made present, with the signal readable at "
           "(7, 7); " +
           std::to_string(kClosingGameGoes) + " ticks later both go (" +
           std::to_string(kClosingSteps) + " steps in all)";
}

}  // namespace tolvera::walk
