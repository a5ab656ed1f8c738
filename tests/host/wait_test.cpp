#include <functional>

#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;
using Millis = std::chrono::milliseconds;

using CooperativeWait = FormTest;

TEST_F(CooperativeWait, LevelInOrderHandlesNoMessageAndDoesNotWait) {
    GoFullscreen();
    const std::size_t mark = Mark();
    const int waits = sim.app.waits();
    const int ticks = sim.app.ticks();
    Tick();
    EXPECT_EQ(sim.app.waits(), waits);
    EXPECT_EQ(sim.app.ticks(), ticks + 1);
    EXPECT_EQ(sim.log.Only({kTestLevel, Call::Of(Op::ProcessMessages), Op::WaitForMessage}, mark),
              std::vector<Call>{kTestLevel});
}

class LostFor : public FormTest, public ::testing::WithParamInterface<int> {};

TEST_P(LostFor, WaitsAboutOneTickPeriodBetweenTests) {
    const int lost = GetParam();
    GoFullscreen();
    sim.display.LoseLevel(kDdErrNoExclusiveMode, lost);
    const int tests = sim.display.tests();
    const Millis start = sim.app.now();
    const std::size_t mark = Mark();
    Tick();

    EXPECT_EQ(sim.display.tests() - tests, lost + 1);
    EXPECT_EQ(sim.app.waits(), lost);
    EXPECT_EQ(sim.log.Only({Call::Of(Op::ProcessMessages)}, mark).size(),
              static_cast<std::size_t>(lost));
    // The time from the tick's start to its end: one period per lost test, give or take one.
    const Millis spent = sim.app.now() - start;
    EXPECT_GE(spent.count(), 10 * lost);
    EXPECT_LE(spent.count(), 10 * lost + 10);
    EXPECT_LE(sim.app.max_nesting(), 2);
    // Ticks falling due during the wait return at once: nothing but the wait itself (and its
    // looks for the linked game's window and for the foreground) is asked of the platform.
    const std::size_t first = sim.log.Find(kTestLevel, mark);
    std::size_t last = first;
    for (std::size_t i = first; i < sim.log.size(); ++i) {
        if (sim.log.entries()[i] == kTestLevel) {
            last = i;
        }
    }
    for (std::size_t i = first; i <= last; ++i) {
        const Call& call = sim.log.entries()[i];
        EXPECT_TRUE(call == kTestLevel || call == Call::Counted(Op::WaitForMessage, 10) ||
                    call == Call::Of(Op::ProcessMessages) || call.op == Op::Tick ||
                    call == kFindGame || call == Call::On(Op::WindowProcess, "game") ||
                    call == kForeground)
            << call;
    }
    // Level back: the tick goes on to its decisions.
    EXPECT_EQ(sim.log.Only({kFullscreenPlace}, last).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Wait, LostFor, ::testing::Values(1, 3, 25));

TEST_F(CooperativeWait, WaitsWhileHiddenToo) {
    GoHidden();
    sim.display.LoseLevel(kDdErrNoExclusiveMode, 2);
    const int waits = sim.app.waits();
    Tick();
    EXPECT_EQ(sim.app.waits() - waits, 2);
}

TEST_F(CooperativeWait, WrongModeEndsTheWaitAndTheScreenWidthRebuilds) {
    GoFullscreen();
    sim.windows.SetDisplayMode(DisplayMode{1024, 768});  // someone changed the mode
    sim.display.LoseLevel(kDdErrWrongMode, 1);
    const int created = sim.display.created();
    Tick();
    EXPECT_EQ(sim.app.waits(), 0);
    EXPECT_EQ(sim.display.created() - created, 1);
    EXPECT_EQ(sim.windows.display_mode(), (DisplayMode{800, 600}));
    EXPECT_TRUE(Held()->exclusive());
}

TEST_F(CooperativeWait, NoObjectHeldReturnsAtOnce) {
    GoFullscreen();
    sim.display.Script(DdCall::Create, kEFail);
    sim.windows.SetForegroundWindow(desk.other);
    Tick();  // the hide finds no object to create
    ASSERT_EQ(form.FDD7, nullptr);
    ASSERT_TRUE(form.FullscreenOn);
    sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
    const std::size_t mark = Mark();
    Tick(3);
    EXPECT_EQ(sim.log.Only({kTestLevel, Op::WaitForMessage}, mark).size(), 0u);
    EXPECT_EQ(form.CheckCooperativeLevel(), kDdOk);
}

// The decisions after the wait use the foreground that the tick saw before it.
TEST_F(CooperativeWait, DecisionsUseTheForegroundSeenBeforeTheWait) {
    GoFullscreen();
    desk.Signal(2, 9);  // no re-placement, which would bring the game back to the front
    sim.display.LoseLevel(kDdErrNoExclusiveMode, 4);
    const int next = sim.app.ticks() + 1;
    sim.app.AtTick(next + 2, [this] { sim.windows.SetForegroundWindow(desk.other); });
    Tick();
    EXPECT_FALSE(form.GameHidden);  // the game was in front when this tick looked
    EXPECT_EQ(sim.app.ticks(), next + 4);
    Tick();
    EXPECT_TRUE(form.GameHidden);
}

struct EndDuringWait {
    const char* name;
    std::function<void(Sim&, GameDesk&)> act;
};

class LostForever : public FormTest, public ::testing::WithParamInterface<EndDuringWait> {};

TEST_P(LostForever, TheRunStillEnds) {
    GoFullscreen();
    const Millis lost = sim.app.now();
    sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
    sim.app.At(lost + Millis(55), [this] { GetParam().act(sim, desk); });
    sim.app.Run();
    EXPECT_FALSE(sim.app.timed_out()) << sim.log.Dump(sim.log.size() - 40);
    EXPECT_TRUE(sim.app.Terminated() || sim.app.halted());
    EXPECT_LE(sim.app.max_nesting(), 2);
    EXPECT_LT((sim.app.now() - lost).count(), 180);
}

INSTANTIATE_TEST_SUITE_P(
    Wait, LostForever,
    ::testing::Values(
        EndDuringWait{"GameCloses",
                      [](Sim& sim, GameDesk& desk) {
                          sim.windows.Remove(desk.game);
                          sim.windows.Remove(desk.signal);
                      }},
        EndDuringWait{"CloseRequest", [](Sim& sim, GameDesk&) { sim.app.PostClose(); }},
        EndDuringWait{"Terminate", [](Sim& sim, GameDesk&) { sim.app.Terminate(); }},
        EndDuringWait{"EndSessionCancelled",
                      [](Sim& sim, GameDesk&) { sim.app.EndSession(SessionEnd::Cancelled); }},
        EndDuringWait{"EndSession",
                      [](Sim& sim, GameDesk&) { sim.app.EndSession(SessionEnd::Ending); }}),
    CaseName{});

// A DirectDraw that drops the exclusive level while its window is not in front, as Windows'
// does in the window's own process: the wait must not keep the player's new window under the
// fullscreen mode, and must go on while only the taskbar is in front.
enum class Turn { AnotherWindow, NoWindow, Taskbar, StartButton };

struct AwayCase {
    const char* name;
    Turn turn;
    bool hides;
};

class LostWhileAway : public FormTest, public ::testing::WithParamInterface<AwayCase> {
protected:
    WindowHandle Target(Turn turn) const {
        switch (turn) {
            case Turn::AnotherWindow:
                return desk.other;
            case Turn::NoWindow:
                return kNoWindow;
            case Turn::Taskbar:
                return desk.taskbar;
            case Turn::StartButton:
                return desk.start_button;
        }
        return kNoWindow;
    }
};

TEST_P(LostWhileAway, TheSwitchAwayGivesTheDisplayBackInTheNextTickAndTheReturnTakesItAgain) {
    const AwayCase& c = GetParam();
    GoFullscreen();
    sim.display.LoseLevelWhileAway();
    sim.windows.SetForegroundWindow(Target(c.turn));
    const int waits = sim.app.waits();
    if (!c.hides) {
        // The player comes back to the game from the taskbar after a while.
        sim.app.At(sim.app.now() + Millis(120),
                   [this] { sim.windows.SetForegroundWindow(desk.game); });
    }
    Tick();
    ASSERT_EQ(form.GameHidden, c.hides);
    if (!c.hides) {
        EXPECT_GE(sim.app.waits() - waits, 10) << "the wait ended while the taskbar was in front";
        EXPECT_TRUE(ShownFullscreen(sim, desk.game));
        return;
    }
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
    EXPECT_TRUE(sim.windows.Get(desk.game).minimized);
    EXPECT_LE(sim.app.waits() - waits, 5) << "the wait outlasted its first look around";
    EXPECT_EQ(Held()->level(), kDdsclNormal);

    sim.windows.SetForegroundWindow(desk.game);
    Tick();
    EXPECT_FALSE(form.GameHidden);
    EXPECT_TRUE(Held()->exclusive());
    EXPECT_EQ(sim.windows.display_mode(), (DisplayMode{800, 600, 32}));
    for (int i = 0; i < 20 && form.PlacementPending(); ++i) {
        Tick();
    }
    EXPECT_TRUE(ShownFullscreen(sim, desk.game));
}

INSTANTIATE_TEST_SUITE_P(Wait, LostWhileAway,
                         ::testing::Values(AwayCase{"AnotherWindow", Turn::AnotherWindow, true},
                                           AwayCase{"NoWindow", Turn::NoWindow, true},
                                           AwayCase{"Taskbar", Turn::Taskbar, false},
                                           AwayCase{"StartButton", Turn::StartButton, false}),
                         CaseName{});

// The game window gone inside the wait: its handle is dead from then on, and the run ends in
// the same tick.
TEST_F(CooperativeWait, AGameGoneInsideTheWaitEndsTheRunInTheSameTick) {
    GoFullscreen();
    sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
    std::size_t gone = 0;
    sim.app.At(sim.app.now() + Millis(15), [&] {
        sim.windows.Remove(desk.game);
        sim.windows.Remove(desk.signal);
        gone = sim.log.size();
    });
    const std::size_t mark = Mark();
    Tick();
    ASSERT_NE(gone, 0u) << "the game did not go inside the wait";
    EXPECT_EQ(form.GameWnd, kNoWindow);
    // The waiting tick itself ends the run: its own Terminate, after its last level test.
    const std::vector<Call> tail = sim.log.Only({kTestLevel, kTerminate}, mark);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.back(), kTerminate);
    // A removed window is logged by its handle, "#...".
    for (std::size_t i = gone; i < sim.log.size(); ++i) {
        const Call& call = sim.log.entries()[i];
        EXPECT_FALSE(call.window.starts_with('#') || call.after.starts_with('#'))
            << "a call on the dead game window: " << call;
    }
}

// Windows' DirectDraw reports DDERR_WRONGMODE when another program changed the mode, even
// where the width stayed 800, in the next level test. Wine's reports nothing, and since Wine 10
// the manager's process sees the mode too: the Wine layer looks at it in every tenth test.
struct ForeignMode {
    const char* name;
    DisplayMode mode;
    bool renewed;
    DirectDrawOf of = DirectDrawOf::Windows;
};

class WrongMode : public FormTest, public ::testing::WithParamInterface<ForeignMode> {
protected:
    WrongMode() : FormTest({}, GetParam().of == DirectDrawOf::Wine) {}
};

TEST_P(WrongMode, AnyOtherModeIsRenewedAtTheNextLook) {
    const ForeignMode& c = GetParam();
    GoFullscreen();
    Tick(100);  // long after the fullscreen request
    sim.windows.SetDisplayMode(c.mode);
    const int created = sim.display.created();
    Tick(c.of == DirectDrawOf::Wine ? 10 : 1);
    EXPECT_EQ(sim.display.created() - created, c.renewed ? 1 : 0);
    EXPECT_EQ(sim.windows.display_mode(), (DisplayMode{800, 600, 32}));
    for (int i = 0; i < 20 && form.PlacementPending(); ++i) {
        Tick();
    }
    EXPECT_TRUE(ShownFullscreen(sim, desk.game));
}

constexpr DirectDrawOf kWines = DirectDrawOf::Wine;

INSTANTIATE_TEST_SUITE_P(
    Wait, WrongMode,
    ::testing::Values(ForeignMode{"SameSizeAt16Bits", {800, 600, 16}, true},
                      ForeignMode{"SameSizeAt8Bits", {800, 600, 8}, true},
                      ForeignMode{"AnotherRefreshRate", {800, 600, 32, 75}, true},
                      ForeignMode{"AnotherSizeAt32Bits", {1024, 768, 32}, true},
                      ForeignMode{"AnotherSizeAt16Bits", {640, 480, 16}, true},
                      ForeignMode{"TheSameModeAgain", {800, 600, 32}, false},
                      ForeignMode{"SameSizeAt16BitsUnderWine", {800, 600, 16}, true, kWines},
                      ForeignMode{"AnotherRefreshRateUnderWine", {800, 600, 32, 75}, true, kWines},
                      ForeignMode{"AnotherSizeUnderWine", {1024, 768, 32}, true, kWines},
                      ForeignMode{"TheSameModeAgainUnderWine", {800, 600, 32}, false, kWines}),
    CaseName{});

TEST_F(CooperativeWait, AWrongModeWhileHiddenWaitsForTheReturn) {
    GoHidden();
    sim.windows.SetDisplayMode(DisplayMode{800, 600, 16});
    const int created = sim.display.created();
    Tick(3);
    EXPECT_EQ(sim.display.created(), created) << "renewed while the player is elsewhere";
    EXPECT_TRUE(form.GameHidden);
}

// The program end inside the wait (Windows ending the session) is the end: the waiting tick
// must not go on to its decisions and take the display again.
TEST_F(CooperativeWait, ProgramEndInsideTheWaitIsFinal) {
    GoFullscreen();
    sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
    sim.app.At(sim.app.now() + Millis(35), [this] { sim.app.EndSession(SessionEnd::Ending); });
    sim.app.Run();
    EXPECT_TRUE(sim.app.halted());
    EXPECT_THAT(sim.log.AfterEnd(), IsEmpty());
    EXPECT_EQ(sim.display.alive(), 0);
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
}

}  // namespace
}  // namespace tolvera::test
