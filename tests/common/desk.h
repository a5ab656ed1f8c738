// The desktop of a running game and a manager's form on it, for the host tests, the walk's
// tests and the benchmarks' calls test (target tolvera_test_desk, host builds only).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "core/identities.h"
#include "core/main_form.h"
#include "sim/game_desk.h"
#include "sim/sim.h"

namespace tolvera::test {

using namespace tolvera::sim;  // NOLINT: the tests speak the simulation's language
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The calls without arguments that the tests look for most.
inline const Call kTerminate = Call::Of(Op::Terminate);
inline const Call kRelease = Call::Of(Op::Release);
inline const Call kCreate = Call::Of(Op::Create);
inline const Call kTestLevel = Call::Of(Op::TestCooperativeLevel);
inline const Call kForeground = Call::Of(Op::Foreground);
inline const Call kHalt = Call::Of(Op::Halt);
inline const Call kFormDestroy = Call::Of(Op::FormDestroy);
inline const Call kActiveWindow = Call::Of(Op::ActiveWindow);
inline const Call kFindGame = Call::FindTopLevel(kGameClass, kGameTitle);
inline const Call kFindSignal = Call::FindTopLevel(kGameClass, kSignalTitle);
inline const Call kFindTaskbar = Call::FindTopLevel(kTaskbarClass, nullptr);
inline const Call kFindStart = Call::FindChild("taskbar", "null", kStartButtonClass, nullptr);
inline const Call kFullscreenPlace = Call::Place("game", ZOrder::TopMost, -3, -21, 806, 624);
inline const Call kWindowedPlace = Call::Place("game", ZOrder::NoTopMost, 100, 100, 806, 624);
inline const Call kSetMode = Call::SetDisplayMode(800, 600, 32, 60, 0);
inline const Call kExclusiveLevel = Call::SetCooperativeLevel("game", 0x11);
inline const Call kNormalLevel = Call::SetCooperativeLevel("game", 0x8);
inline const Call kShowRestore = Call::Show("game", ShowCommand::Restore);
inline const Call kShowMinimize = Call::Show("game", ShowCommand::Minimize);
inline const Call kBringGame = Call::On(Op::BringToForeground, "game");
inline const Call kActivateGame = Call::On(Op::Activate, "game");
inline const Call kInfoGame = Call::On(Op::Info, "game");
inline const Call kInfoSignal = Call::On(Op::Info, "signal");
inline const Call kAnswersGame = Call::On(Op::Answers, "game");
inline const Call kScreenWidth = Call::Metric(SystemMetric::CxScreen);
inline const Call kScreenHeight = Call::Metric(SystemMetric::CyScreen);
// The space the tick runs in and the game window's, both unaware: nothing to take.
inline const std::vector<Call> kGameSpace = {Call::Of(Op::ThreadContext),
                                             Call::On(Op::WindowContext, "game")};
// The thread taking an unaware space again.
inline const Call kGameContextTaken =
    Call::Counted(Op::AdoptThreadContext, static_cast<std::int64_t>(ContextOf(Awareness::Unaware)));
// Once the fullscreen mode is set: the screen as the game sees it, in its own pixels, and as the
// game sees it again, to see that both were read within one mode.
inline const std::vector<Call> kScreenMeasured = {
    kScreenWidth,
    kScreenHeight,
    Call::Counted(Op::AdoptThreadContext, static_cast<std::int64_t>(kScreenPixelsContext)),
    kScreenWidth,
    kScreenHeight,
    kGameContextTaken,
    kScreenWidth,
    kScreenHeight};
inline const Call kDisplayOn = Call::Switch(Op::KeepDisplayOn, true);
inline const Call kDisplayOff = Call::Switch(Op::KeepDisplayOn, false);
// What a placement reads before it places: the frame metrics, then the game window as it is.
inline const std::vector<Call> kPlacementReads = {Call::Metric(SystemMetric::CxDlgFrame),
                                                  Call::Metric(SystemMetric::CyDlgFrame),
                                                  Call::Metric(SystemMetric::CyCaption), kInfoGame};

// `first`, then `second`.
inline std::vector<Call> Then(std::vector<Call> first, const std::vector<Call>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The game fullscreen as the player sees it: the fullscreen mode, and the game window topmost
// in front, not minimized, its client area exactly the screen.
inline bool ShownFullscreen(const Sim& sim, WindowHandle game) {
    if (!sim.windows.Exists(game)) {
        return false;
    }
    const SimWindow& window = sim.windows.Get(game);
    return sim.windows.display_mode() == DisplayMode{800, 600} &&
           sim.windows.ClientRect(game) == Rect{0, 0, 800, 600} && window.traits.topmost &&
           !window.minimized && window.traits.visible && sim.windows.foreground() == game;
}

// Every call made in every tick, as the randomized walk's reference form makes them.
inline constexpr Economies kLiteral{false, false, false};

// A manager's form created on the game's desktop, its timer running, no tick yet.
struct Rig {
    // `under_wine`: Wine's DirectDraw, and the manager's Wine layer around it.
    explicit Rig(const Economies& economies = {}, bool under_wine = false)
        : desk(sim), form(PlatformOf(sim, under_wine), economies), economies_(economies) {
        sim.app.CreateForm(form);
    }

    void Tick(int n = 1) { sim.app.RunTicks(n); }
    // The signal asks for fullscreen and the next tick takes it; then, where the settled
    // placement leaves the game alone, the ticks that look at the placement until it has held.
    void GoFullscreen() {
        desk.Signal(1, 0);
        Tick();
        ASSERT_TRUE(form.FullscreenOn);
        ASSERT_FALSE(form.GameHidden);
        if (economies_.settled_placement) {
            for (int i = 0; i < 20 && form.PlacementPending(); ++i) {
                Tick();
            }
            ASSERT_FALSE(form.PlacementPending());
        }
    }
    // Fullscreen, then the user turns to another window.
    void GoHidden() {
        GoFullscreen();
        sim.windows.SetForegroundWindow(desk.other);
        Tick();
        ASSERT_TRUE(form.GameHidden);
    }
    const SimDisplayObject* Held() const {
        return dynamic_cast<const SimDisplayObject*>(form.FDD7.get());
    }
    // The log of the calls made from here on.
    std::size_t Mark() const { return sim.log.size(); }
    static FormPlatform PlatformOf(Sim& sim, bool under_wine) {
        if (under_wine) {
            sim.UnderWine();
        }
        return sim.ForForm();
    }

    Sim sim;
    GameDesk desk;
    TMainForm form;

private:
    Economies economies_;
};

// The same as a fixture.
class FormTest : public ::testing::Test, public Rig {
protected:
    explicit FormTest(const Economies& economies = {}, bool under_wine = false)
        : Rig(economies, under_wine) {}
};

// A form without the economies, for the tests of the calls as every tick makes them.
class LiteralFormTest : public FormTest {
protected:
    LiteralFormTest() : FormTest(kLiteral) {}
};

}  // namespace tolvera::test
