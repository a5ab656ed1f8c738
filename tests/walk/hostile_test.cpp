// Input that the game did not send: signal coordinates at the ends of the range, another
// process's signal window and another program's "Tolvera" window.
#include <climits>
#include <functional>

#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;

// The calls by which the manager acts on a window or on the display.
const std::initializer_list<CallMatch> kActions = {
    Op::Create,   Op::Release, Op::SetCooperativeLevel, Op::SetDisplayMode,
    Op::Place,    Op::Show,    Op::BringToForeground,   Op::Activate,
    Op::Terminate};

// Calls on a window whose label begins with `label`, other than the lookups that pass a window
// by.
std::vector<Call> CallsOn(const CallLog& log, const std::string& label) {
    std::vector<Call> calls;
    for (const Call& entry : log.entries()) {
        if (entry.window.starts_with(label) && entry.op != Op::WindowProcess &&
            entry.op != Op::FindChild) {
            calls.push_back(entry);
        }
    }
    return calls;
}

enum class State { Windowed, Shown, Hidden };

class HostileInput : public FormTest {
protected:
    void Reach(State state) {
        if (state == State::Windowed) {
            Tick();
            ASSERT_TRUE(form.GameLinked);
        } else if (state == State::Shown) {
            GoFullscreen();
        } else {
            GoHidden();
            // Row 6 would re-place the game if the signal allowed it.
            sim.windows.SetActiveWindow(desk.game);
        }
    }
    // The simulation keeps a window's size when it moves, which would overflow at the ends
    // of the range; a window of no size takes any coordinates.
    void SignalAt(int left, int top) {
        sim.windows.Remove(desk.signal);
        desk.signal = AddSignalWindow(sim.windows, {left, top, left, top});
    }
    WindowHandle AddHostileSignal(int left, int top) {
        return sim.windows.AddWindow({"hostile-signal",
                                      kGameClass,
                                      kSignalTitle,
                                      kHostileProcess + hostiles_++,
                                      {left, top, left, top}});
    }

private:
    std::uint32_t hostiles_ = 0;
};

struct ExtremeCase {
    const char* name;
    State state;
    int left;
    int top;
};

class ExtremeSignal : public HostileInput, public ::testing::WithParamInterface<ExtremeCase> {};

TEST_P(ExtremeSignal, DoesNothing) {
    const ExtremeCase& c = GetParam();
    Reach(c.state);
    const bool fullscreen = form.FullscreenOn;
    const bool hidden = form.GameHidden;
    SignalAt(c.left, c.top);
    const std::size_t mark = Mark();
    Tick(3);
    EXPECT_EQ(form.FullscreenOn, fullscreen);
    EXPECT_EQ(form.GameHidden, hidden);
    EXPECT_THAT(sim.log.Only(kActions, mark), IsEmpty()) << sim.log.Dump(mark);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ExtremeSignal,
    ::testing::Values(ExtremeCase{"WindowedMinMin", State::Windowed, INT_MIN, INT_MIN},
                      ExtremeCase{"WindowedMaxMax", State::Windowed, INT_MAX, INT_MAX},
                      ExtremeCase{"WindowedMinimized", State::Windowed, -32000, -32000},
                      ExtremeCase{"ShownMinMin", State::Shown, INT_MIN, INT_MIN},
                      ExtremeCase{"ShownMaxMax", State::Shown, INT_MAX, INT_MAX},
                      ExtremeCase{"ShownMinimized", State::Shown, -32000, -32000},
                      ExtremeCase{"ShownTopMin", State::Shown, 2, INT_MIN},
                      ExtremeCase{"ShownTopMax", State::Shown, 2, INT_MAX},
                      ExtremeCase{"HiddenTopMin", State::Hidden, 2, INT_MIN},
                      ExtremeCase{"HiddenTopMax", State::Hidden, INT_MAX, INT_MAX},
                      ExtremeCase{"HiddenMinimized", State::Hidden, -32000, -32000}),
    CaseName{});

// Another process's signal window stands in front of the game's and asks for something
// else; the manager follows the game's own.
struct ImpostorSignalCase {
    const char* name;
    State state;
    int genuine_left;
    int genuine_top;
    int hostile_left;
    int hostile_top;
};

class ImpostorSignal : public HostileInput,
                       public ::testing::WithParamInterface<ImpostorSignalCase> {};

TEST_P(ImpostorSignal, NeverCausesADisplayCallOrAPlacement) {
    const ImpostorSignalCase& c = GetParam();
    Reach(c.state);
    const bool fullscreen = form.FullscreenOn;
    SignalAt(c.genuine_left, c.genuine_top);
    const WindowHandle hostile = AddHostileSignal(c.hostile_left, c.hostile_top);
    ASSERT_TRUE(sim.windows.IsAbove(hostile, desk.signal));
    const std::size_t mark = Mark();
    Tick(3);
    EXPECT_EQ(form.FullscreenOn, fullscreen);
    EXPECT_THAT(sim.log.Only(kActions, mark), IsEmpty()) << sim.log.Dump(mark);
    EXPECT_THAT(CallsOn(sim.log, "hostile"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ImpostorSignal,
    ::testing::Values(
        ImpostorSignalCase{"AsksFullscreenWhileWindowed", State::Windowed, 5, 5, 1, 0},
        ImpostorSignalCase{"AsksWindowedWhileShown", State::Shown, 1, 5, 0, 5},
        ImpostorSignalCase{"AllowsReplacementWhileShown", State::Shown, 2, 5, 2, 0},
        ImpostorSignalCase{"AllowsReplacementWhileHidden", State::Hidden, 2, 5, 2, 0}),
    CaseName{});

TEST_F(HostileInput, ImpostorSignalAloneIsNoSignalOnceTheGameHasLinked) {
    Reach(State::Windowed);
    sim.windows.Remove(desk.signal);
    AddHostileSignal(1, 0);
    const std::size_t mark = Mark();
    Tick(3);
    EXPECT_TRUE(form.GameLinked);
    EXPECT_FALSE(form.FullscreenOn);
    EXPECT_THAT(sim.log.Only(kActions, mark), IsEmpty());
    EXPECT_EQ(sim.log.Count(Call::On(Op::Info, "hostile-signal")), 0u);
}

// A second window titled "Tolvera", of another program, in front of the game's: one of the
// same class (another AIR application) and one of another class (a browser tab's title).
struct SecondTolveraCase {
    const char* name;
    const wchar_t* class_name;
};

class SecondTolvera : public HostileInput, public ::testing::WithParamInterface<SecondTolveraCase> {
protected:
    WindowHandle AddImpostor() {
        // Topmost, so that it is above the game even after the fullscreen placement.
        const WindowHandle impostor = sim.windows.AddWindow({"impostor",
                                                             GetParam().class_name,
                                                             kGameTitle,
                                                             kHostileProcess,
                                                             {0, 0, 640, 480},
                                                             true,
                                                             true});
        EXPECT_TRUE(sim.windows.IsAbove(impostor, desk.game));
        return impostor;
    }
};

TEST_P(SecondTolvera, DoesNotKeepTheGameFromLinkingOrGoingFullscreen) {
    AddImpostor();
    desk.Signal(1, 0);
    Tick();
    EXPECT_TRUE(form.GameLinked);
    EXPECT_TRUE(form.FullscreenOn);
    ASSERT_NE(Held(), nullptr);
    EXPECT_EQ(Held()->window(), desk.game);
    // The request's placement put the game above the impostor; the focus phase found it there.
    EXPECT_EQ(sim.log.Count(kFullscreenPlace), 1u);
    EXPECT_EQ(sim.windows.Stacking().front(), desk.game);
    EXPECT_THAT(CallsOn(sim.log, "impostor"), IsEmpty());
}

TEST_P(SecondTolvera, InFrontWhileFullscreenHidesTheGame) {
    GoFullscreen();
    const WindowHandle impostor = AddImpostor();
    sim.windows.SetForegroundWindow(impostor);
    Tick();
    EXPECT_TRUE(form.GameHidden);
    EXPECT_EQ(sim.log.Count(kShowMinimize), 1u);
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
    EXPECT_THAT(CallsOn(sim.log, "impostor"), IsEmpty());
}

TEST_P(SecondTolvera, AboveTheGameWithoutTheForegroundKeepsItFullscreen) {
    GoFullscreen();
    AddImpostor();
    const std::size_t mark = Mark();
    Tick(2);
    EXPECT_FALSE(form.GameHidden);
    // Once, to put the game back over the impostor; then it stays there.
    EXPECT_EQ(sim.log.Only({kFullscreenPlace}, mark).size(), 1u);
    EXPECT_EQ(sim.windows.Stacking().front(), desk.game);
    EXPECT_THAT(CallsOn(sim.log, "impostor"), IsEmpty());
}

TEST_P(SecondTolvera, LeftBehindWhenTheGameClosesDoesNotKeepTheManager) {
    GoFullscreen();
    AddImpostor();
    Tick();
    sim.windows.Remove(desk.game);
    sim.windows.Remove(desk.signal);
    Tick();
    EXPECT_EQ(sim.log.Count(kTerminate), 1u);
}

TEST_P(SecondTolvera, LeftBehindDoesNotHoldALostLevelWaitOpen) {
    GoFullscreen();
    AddImpostor();
    sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
    sim.app.At(sim.app.now() + std::chrono::milliseconds(55), [this] {
        sim.windows.Remove(desk.game);
        sim.windows.Remove(desk.signal);
    });
    sim.app.SetTimeLimit(sim.app.now() + std::chrono::milliseconds(1000));
    sim.app.Run();
    EXPECT_FALSE(sim.app.timed_out());
    EXPECT_EQ(sim.log.Count(kTerminate), 1u);
}

INSTANTIATE_TEST_SUITE_P(Hostile, SecondTolvera,
                         ::testing::Values(SecondTolveraCase{"SameClass", kGameClass},
                                           SecondTolveraCase{"OtherClass", L"Chrome_WidgetWin_1"}),
                         CaseName{});

}  // namespace
}  // namespace tolvera::test
