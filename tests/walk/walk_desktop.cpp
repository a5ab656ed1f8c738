#include "walk_desktop.h"

#include <chrono>

#include "core/identities.h"
#include "walker.h"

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
constexpr int kParkedSignal = 7;  // no request and no re-placement
constexpr std::size_t kClosingSteps = 4;
constexpr std::size_t kClosingGameGoes = 3;

}  // namespace

WalkDesktop::WalkDesktop(sim::Sim& sim, bool harmless)
    : sim_(sim), harmless_(harmless), next_hostile_process_(kHostileProcess) {}

void WalkDesktop::SetUp() {
    AddTaskbar();
    others_.push_back(sim_.windows.AddWindow(
        {"other", L"Notepad", L"notes.txt - Notepad", kOtherProcess, {50, 50, 650, 450}}));
    signal_ = AddSignal(5, 5);
    game_ = AddGame();
    sim_.windows.SetForegroundWindow(game_);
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
            if (others_.size() >= kMaxOthers) {
                Drop(others_);
            }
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
    return sim_.windows.AddWindow(
        {"game", kGameClass, kGameTitle, kGameProcess, {100, 100, 906, 724}, true, false});
}

// Of no size, so that coordinates at the ends of the range stay representable.
WindowHandle WalkDesktop::AddSignal(int left, int top) {
    return sim_.windows.AddWindow(
        {"signal", kGameClass, kSignalTitle, kGameProcess, {left, top, left, top}, true, false});
}

void WalkDesktop::AddTaskbar() {
    taskbar_ = sim_.windows.AddWindow(
        {"taskbar", kTaskbarClass, L"", kShellProcess, {0, 994, 1280, 1024}, true, true});
    start_ = sim_.windows.AddChild(
        taskbar_, {"start", kStartButtonClass, L"Start", kShellProcess, {0, 994, 48, 1024}});
}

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

void WalkDesktop::Drop(std::deque<WindowHandle>& windows) {
    if (!windows.empty()) {
        sim_.windows.Remove(windows.front());
        windows.pop_front();
    }
}

void WalkDesktop::Apply(const Event& e) {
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
        case Kind::GameDisturbed:
            Disturb(e);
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
                Message{e.b != 0 ? kNoWindow : sim_.app.main_window(), m.message, m.wparam});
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
            sim_.app.EndSession(e.a != 0 ? SessionEnd::Ending : SessionEnd::Cancelled);
            break;
        case Kind::UnderWine:  // a run's platform, made before its first tick
            break;
        case Kind::GameHangs:
            sim_.windows.SetThreadState(kGameProcess,
                                        e.a == 0 ? ThreadState::Answering : ThreadState::Hung);
            break;
    }
}

// Every run ends with the game: linked for certain, then gone.
void WalkDesktop::Closing(std::size_t step) {
    SimWindowManager& w = sim_.windows;
    if (step == 0) {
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
        sim_.app.SetTimeLimit(sim_.app.now() + Millis(500));
    }
}

std::string ClosingSequence() {
    return "the game and its signal window are made present, with the signal readable at "
           "(7, 7); " +
           std::to_string(kClosingGameGoes) + " ticks later both go (" +
           std::to_string(kClosingSteps) + " steps in all)";
}

}  // namespace tolvera::walk
