/*
 * Drives the form tick by tick against a simulated desktop and DirectDraw, and checks how it
 * follows the foreground window while it holds the game fullscreen: show the game, re-place it,
 * hide it or leave it alone. A test first brings the form to the fullscreen or the hidden state,
 * then changes the simulation, marks the log and ticks, so that the calls after the mark are the
 * form's answer to that change. The call sequences defined first are joined into the expected
 * logs, so their order is part of what is tested. Later tests make DirectDraw refuse calls, bound
 * how often the form tries again, and check that its flags follow the request and not DirectDraw's
 * answer.
 */
#include <chrono>
#include <functional>

#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;

const std::vector<Call> kReplace =
    Then(kPlacementReads, {kFullscreenPlace, kShowRestore, kBringGame});
// The old object is released before the new one is created, which is what keeps the count of
// living DirectDraw objects at one. The exclusive level comes before the mode, because DirectDraw
// grants a mode switch to the holder of the exclusive level.
const std::vector<Call> kRebuild =
    Then({kRelease, kCreate, kExclusiveLevel, kSetMode}, kScreenMeasured);
// The screen is rebuilt and measured before the game is placed on it; activation comes last, when
// the window is restored and in front.
const std::vector<Call> kGameShow = Then(Then(kRebuild, kReplace), {kActivateGame});
// At the end of the tick that placed the game, the placement looked at again.
const std::vector<Call> kFollowUp = {kInfoGame};
// The display is given back before the window is minimized. The new object takes only the normal
// level, so no mode is set: the desktop's returns with the release.
const std::vector<Call> kGameHide = {kRelease, kCreate, kNormalLevel, kShowMinimize};

// The values index the `fronts` array in `Decide`, so both must keep the same order.
enum class Front { Game, Other, Null, Taskbar, Start };

// One row of the decision table: the state before the tick, what the tick can read, and the exact
// calls it may make. `hidden` picks the starting state and `hidden_after` the flag expected at the
// end; they differ only where the tick shows or hides the game.
struct FocusCase {
    const char* name;
    bool hidden;
    Front front;
    int screen_width;
    int signal_top;
    bool active_is_game;
    std::vector<Call> decision;  // the calls after the wait
    bool hidden_after;
};

// The rows as every tick makes their calls; the settled placement below leaves out row 3's. A
// form that re-places the game in every tick has always a placement to look at again, at the end
// of the tick, but where it has just hidden the game.
class FocusRows : public LiteralFormTest, public ::testing::WithParamInterface<FocusCase> {
protected:
    // The calls of the tick's focus decisions, after its cooperative-level wait.
    std::vector<Call> Decide() {
        // The state is reached first and the row's conditions are laid over it afterwards, since
        // reaching it ticks the form and would react to them. The row then gets exactly one tick.
        const FocusCase& c = GetParam();
        if (c.hidden) {
            GoHidden();
        } else {
            GoFullscreen();
        }
        const WindowHandle fronts[] = {desk.game, desk.other, kNoWindow, desk.taskbar,
                                       desk.start_button};
        sim.windows.SetForegroundWindow(fronts[static_cast<int>(c.front)]);
        sim.windows.SetActiveWindow(c.active_is_game ? desk.game : desk.other);
        sim.windows.SetDisplayMode(DisplayMode{c.screen_width, 600});
        // A left of 2 asks for neither fullscreen (1) nor windowed (0), so the form stays in its
        // mode and only the top, which permits re-placing at 0, varies between rows.
        desk.Signal(2, c.signal_top);
        const std::size_t mark = Mark();
        Tick();
        // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        // Without a wait in the log, `wait + 1` wraps round to 0 and the whole log is returned, so
        // the comparison in the test fails too.
        const std::size_t wait = sim.log.Find(kTestLevel, mark);
        EXPECT_NE(wait, std::string::npos) << sim.log.Dump(mark);
        return sim.log.Since(wait + 1);
    }
};

// The calls are compared as a whole list, so a needless query fails a row just as a wrong action
// does. `FullscreenOn` stays set even where the game is hidden: hiding suspends fullscreen and
// does not end it.
TEST_P(FocusRows, OneActionAndOnlyTheQueriesItsRowNeeds) {
    EXPECT_EQ(Decide(), GetParam().decision) << sim.log.Dump();
    EXPECT_EQ(form.GameHidden, GetParam().hidden_after);
    EXPECT_TRUE(form.FullscreenOn);
    EXPECT_TRUE(form.GameLinked);
}

// The rows show the order of the tests. Hidden with the game in front shows it at once, without
// reading the width, though the screen is 1280 wide. Shown with the game in front reads the width:
// 1024 rebuilds, 800 with a top of 0 only re-places, 800 with a top of 9 does nothing. Hidden with
// another window in front looks at the top first, so a top of 9 ends the decision before the
// active window is asked for. The taskbar and the Start button leave either state as it is.
INSTANTIATE_TEST_SUITE_P(
    Focus, FocusRows,
    ::testing::Values(
        FocusCase{"Row1GameBackWhileHidden", true, Front::Game, 1280, 0, false,
                  Then(Then(kGameShow, {kDisplayOn}), kFollowUp), false},
        FocusCase{"Row1EvenWithSignalTopNot0", true, Front::Game, 1280, 9, false,
                  Then(Then(kGameShow, {kDisplayOn}), kFollowUp), false},
        FocusCase{"Row2ScreenNot800", false, Front::Game, 1024, 0, false,
                  Then(Then({kScreenWidth}, kGameShow), kFollowUp), false},
        FocusCase{"Row3Replace", false, Front::Game, 800, 0, false,
                  Then(Then({kScreenWidth}, kReplace), kFollowUp), false},
        FocusCase{"Row4SignalForbidsReplacing", false, Front::Game, 800, 9, false,
                  Then({kScreenWidth}, kFollowUp), false},
        FocusCase{"Row5OtherWindow", false, Front::Other, 800, 0, true,
                  Then(kGameHide, {kDisplayOff}), true},
        FocusCase{"Row5NullForeground", false, Front::Null, 800, 0, true,
                  Then(kGameHide, {kDisplayOff}), true},
        FocusCase{"Row6GameIsActive", true, Front::Other, 1280, 0, true,
                  Then(Then({kActiveWindow}, kReplace), kFollowUp), true},
        FocusCase{"Row7SignalTopNot0", true, Front::Other, 1280, 9, true, {}, true},
        FocusCase{"Row7OtherIsActive", true, Front::Other, 1280, 0, false, {kActiveWindow}, true},
        FocusCase{"Row7NullForeground", true, Front::Null, 1280, 0, false, {kActiveWindow}, true},
        FocusCase{"GateTaskbarShown", false, Front::Taskbar, 800, 0, false, kFollowUp, false},
        FocusCase{"GateTaskbarHidden", true, Front::Taskbar, 1280, 0, true, {}, true},
        FocusCase{"GateStartShown", false, Front::Start, 800, 0, false, kFollowUp, false},
        FocusCase{"GateStartHidden", true, Front::Start, 1280, 0, true, {}, true}),
    CaseName{});

// Row 3 with the economies: while the game window already stands in its fullscreen placement
// the tick only reads it; anything that moved it, resized it, minimized, maximized or hid it,
// took its topmost place or came over it brings the whole re-placement back, in the same tick.
struct SettledCase {
    const char* name;
    std::function<void(Sim&, GameDesk&)> disturb;
    bool replaced;
};

// Uses the fixture with the economies, unlike the rows above, so a tick that finds nothing changed
// is expected to make no window call.
class SettledPlacement : public FormTest, public ::testing::WithParamInterface<SettledCase> {};

TEST_P(SettledPlacement, ReplacesOnlyWhatMovedAndEndsInPlace) {
    const SettledCase& c = GetParam();
    // The extra tick lets the placement settle, so that what the next tick does is owed to
    // `disturb` alone. The mark is set after the disturbance to keep its own calls out of the
    // count.
    GoFullscreen();
    Tick();
    c.disturb(sim, desk);
    const std::size_t mark = Mark();
    Tick();
    // Creation is among the filtered calls although no case expects it: a disturbed window must be
    // put back without a DirectDraw rebuild, even in the case that loses the level for a moment.
    const std::vector<Call> acted = sim.log.Only(
        {Op::Place, Op::Show, Op::ShowMessage, Op::BringToForeground, Op::Activate, kCreate}, mark);
    if (c.replaced) {
        EXPECT_THAT(acted, ElementsAre(kFullscreenPlace, kShowRestore, kBringGame));
    } else {
        EXPECT_THAT(acted, IsEmpty());
    }
    const SimWindow& game = sim.windows.Get(desk.game);
    // The outer rectangle is 806 x 624: 3 pixels of frame at the left, right and bottom and 21 of
    // frame and caption at the top lie off the screen, which leaves the client area at exactly (0,
    // 0)-(800, 600). The end state is checked for undisturbed and disturbed cases alike.
    EXPECT_EQ(game.traits.rect, (Rect{-3, -21, 803, 603}));
    EXPECT_TRUE(game.traits.topmost);
    EXPECT_TRUE(game.traits.visible);
    EXPECT_FALSE(game.minimized);
    EXPECT_FALSE(game.maximized);
    EXPECT_EQ(sim.windows.foreground(), desk.game);
    EXPECT_EQ(sim.windows.Stacking().front(), desk.game);
}

// Its rectangle lies inside the game's 800 x 600 client area, so the two overlap.
WindowTraits Covering(bool visible) {
    return {"cover", L"Tooltip", L"", kOtherProcess, {0, 0, 100, 20}, visible, true};
}

INSTANTIATE_TEST_SUITE_P(
    Focus, SettledPlacement,
    ::testing::Values(
        SettledCase{"InPlace", [](Sim&, GameDesk&) {}, false},
        SettledCase{"Moved", [](Sim& s, GameDesk& d) { s.windows.MoveTo(d.game, 40, 30); }, true},
        SettledCase{"Resized",
                    [](Sim& s, GameDesk& d) {
                        // The corner stays at (-3, -21) and only the size differs, 703 x 521
                        // instead of 806 x 624, so a check of the position alone would miss it.
                        s.windows.Edit(d.game).traits.rect = Rect{-3, -21, 700, 500};
                    },
                    true},
        SettledCase{"Minimized",
                    [](Sim& s, GameDesk& d) { s.windows.Edit(d.game).minimized = true; }, true},
        SettledCase{"Maximized",
                    [](Sim& s, GameDesk& d) { s.windows.Edit(d.game).maximized = true; }, true},
        SettledCase{"Hidden",
                    [](Sim& s, GameDesk& d) { s.windows.Edit(d.game).traits.visible = false; },
                    true},
        SettledCase{"NoLongerTopmost",
                    [](Sim& s, GameDesk& d) { s.windows.Edit(d.game).traits.topmost = false; },
                    true},
        SettledCase{"AnotherWindowOverIt",
                    [](Sim& s, GameDesk&) { s.windows.AddWindow(Covering(true)); }, true},
        // A hidden window above cannot be told from one that will show; it counts as over it.
        SettledCase{"AHiddenWindowOverIt",
                    [](Sim& s, GameDesk&) { s.windows.AddWindow(Covering(false)); }, true},
        SettledCase{"ItsStateCannotBeRead",
                    [](Sim& s, GameDesk& d) { s.windows.Edit(d.game).info_fails = true; }, true},
        // The wait handled messages: the foreground lookup is older than what the window shows.
        SettledCase{"TheLevelWasLostThisTick",
                    [](Sim& s, GameDesk&) { s.display.LoseLevel(kDdErrNoExclusiveMode, 1); },
                    true}),
    CaseName{});

using KeptPlacement = FormTest;

// Re-placing needs the signal's top to be read as 0. When the read fails the form must not take
// that for permission, so the same move that the settled cases undo is left standing here, for
// three ticks.
TEST_F(KeptPlacement, UnreadableSignalLeavesAMovedGameWhereItIs) {
    GoFullscreen();
    sim.windows.MoveTo(desk.game, 40, 30);
    sim.windows.Edit(desk.signal).info_fails = true;
    const std::size_t mark = Mark();
    Tick(3);
    EXPECT_THAT(sim.log.Only({Op::Place, Op::Show, Op::ShowMessage, Op::BringToForeground}, mark),
                IsEmpty());
    EXPECT_EQ(sim.windows.Get(desk.game).traits.rect.left, 40);
}

using FocusGate = FormTest;

// The lookup of the missing taskbar gives null, and so does the foreground window: the two compare
// equal and the gate holds the state. With a taskbar present the same null foreground hides the
// game, as in Row5NullForeground. The Start-button lookup still runs, now with a null parent.
TEST_F(FocusGate, NullForegroundWithoutTaskbarIsTheTaskbar) {
    GoFullscreen();
    sim.windows.Remove(desk.taskbar);
    sim.windows.SetForegroundWindow(kNoWindow);
    const std::size_t mark = Mark();
    Tick();
    EXPECT_EQ(sim.log.Find(Call::FindChild("null", "null", kStartButtonClass, nullptr), mark) !=
                  std::string::npos,
              true);
    EXPECT_FALSE(form.GameHidden);
    EXPECT_EQ(sim.log.Only({kRelease, Op::Metric, kActiveWindow}, mark).size(), 0u);
}

// The same null comparison one step later: the taskbar is found and differs from the null
// foreground, but the failed Start-button lookup equals it.
TEST_F(FocusGate, NullForegroundWithTaskbarButNoStartButtonIsTheStartButton) {
    GoFullscreen();
    sim.windows.Remove(desk.start_button);
    sim.windows.SetForegroundWindow(kNoWindow);
    Tick();
    EXPECT_FALSE(form.GameHidden);
}

// Without a taskbar the Start-button lookup searches the top-level windows.
TEST_F(FocusGate, WithoutTaskbarATopLevelButtonCountsAsTheStartButton) {
    GoFullscreen();
    sim.windows.Remove(desk.taskbar);
    // The button is found by its class alone, as the lookup passes no title; the text "OK" does
    // not rule it out.
    const WindowHandle stray =
        sim.windows.AddWindow({"stray", kStartButtonClass, L"OK", kOtherProcess, {0, 0, 80, 20}});
    sim.windows.SetForegroundWindow(stray);
    Tick();
    EXPECT_FALSE(form.GameHidden);
    // The counter-check: with the taskbar still missing, a window that is not the button hides the
    // game, so the gate was held by the stray button and not by the missing taskbar.
    sim.windows.SetForegroundWindow(desk.other);
    Tick();
    EXPECT_TRUE(form.GameHidden);
}

TEST_F(FocusGate, WindowedOrUnlinkedGameIsNotFollowed) {
    Tick();  // linked, windowed
    sim.windows.SetForegroundWindow(desk.other);
    const std::size_t mark = Mark();
    Tick(3);
    // Not even the cooperative level is tested: the focus decisions begin only once the form is
    // fullscreen, so another window in front of a windowed game costs no DirectDraw call.
    EXPECT_EQ(
        sim.log
            .Only({kTestLevel, kRelease, Op::Show, Op::ShowMessage, Op::Metric, kActiveWindow},
                  mark)
            .size(),
        0u);
    EXPECT_FALSE(form.GameHidden);
}

// After the link a tick without the game window compares with a null GameWnd: a null
// foreground window is then the game's.
TEST_F(FocusGate, VanishedGameMakesANullForegroundTheGame) {
    // The taskbar and the Start button are both still there, so the gate does not explain the
    // result. The null foreground equals the null `GameWnd`, the tick takes the path of a game in
    // front and reads the width, and then the manager terminates without having hidden anything.
    GoFullscreen();
    sim.windows.Remove(desk.game);
    sim.windows.SetForegroundWindow(kNoWindow);
    const std::size_t mark = Mark();
    Tick();
    EXPECT_FALSE(form.GameHidden);
    EXPECT_EQ(sim.log.Only({kScreenWidth, Op::Show, Op::ShowMessage, kTerminate}, mark),
              (std::vector<Call>{kScreenWidth, kTerminate}));
}

TEST_F(FocusGate, VanishedHiddenGameIsShownOnTheNullWindowBeforeTheEnd) {
    GoHidden();
    sim.windows.Remove(desk.game);
    sim.windows.SetForegroundWindow(kNoWindow);
    const std::size_t mark = Mark();
    Tick();
    EXPECT_FALSE(form.GameHidden);
    // With the hidden flag set, null matching null counts as the game's return, so the whole show
    // runs on the null window. 0x11 is DirectDraw's fullscreen flag 0x1 with its exclusive flag
    // 0x10. Termination comes after the show, not instead of it.
    EXPECT_EQ(sim.log.Only({Op::SetCooperativeLevel, Op::Activate, kTerminate}, mark),
              (std::vector<Call>{Call::SetCooperativeLevel("null", 0x11),
                                 Call::On(Op::Activate, "null"), kTerminate}));
}

using HideAndShow = FormTest;

TEST_F(HideAndShow, HideGivesTheDisplayBackThenMinimizes) {
    GoFullscreen();
    sim.windows.SetForegroundWindow(desk.other);
    const std::size_t mark = Mark();
    Tick();
    ASSERT_NE(Held(), nullptr);
    EXPECT_EQ(Held()->level(), kDdsclNormal);
    EXPECT_EQ(Held()->window(), desk.game);
    EXPECT_TRUE(form.FullscreenOn);
    EXPECT_TRUE(form.GameHidden);
    EXPECT_TRUE(sim.windows.Get(desk.game).minimized);
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
    // A release missing from the log would be found at npos, the largest value, and fail this as
    // well; a missing minimize is caught by the state check above.
    EXPECT_LT(sim.log.Find(kRelease, mark), sim.log.Find(kShowMinimize, mark));
    EXPECT_EQ(sim.display.max_alive(), 1);
}

TEST_F(HideAndShow, ShowTakesTheScreenBackOverEverything) {
    GoHidden();
    sim.windows.SetForegroundWindow(desk.game);
    Tick();
    ASSERT_NE(Held(), nullptr);
    EXPECT_TRUE(Held()->exclusive());
    EXPECT_EQ(sim.windows.display_mode(), (DisplayMode{800, 600}));
    const SimWindow& game = sim.windows.Get(desk.game);
    EXPECT_FALSE(game.minimized);
    EXPECT_TRUE(game.traits.topmost);
    EXPECT_EQ(game.traits.rect, (Rect{-3, -21, 803, 603}));
    EXPECT_EQ(sim.windows.foreground(), desk.game);
    EXPECT_FALSE(form.GameHidden);
    EXPECT_TRUE(form.FullscreenOn);
    EXPECT_EQ(sim.display.max_alive(), 1);
}

// The request is the signal's position, not an event, so it is still standing when the game
// returns and needs no queue. While the game is hidden three ticks pass over it; the showing tick
// only shows, and the one after it places the window.
TEST_F(HideAndShow, WindowedRequestWhileHiddenWaitsUntilShown) {
    GoHidden();
    desk.Signal(0, 0);
    Tick(3);
    EXPECT_TRUE(form.FullscreenOn);
    EXPECT_EQ(sim.log.Count(kWindowedPlace), 0u);
    sim.windows.SetForegroundWindow(desk.game);
    Tick();  // shown again; the request is acted on from the next tick
    EXPECT_TRUE(form.FullscreenOn);
    EXPECT_FALSE(form.GameHidden);
    Tick();
    EXPECT_FALSE(form.FullscreenOn);
    EXPECT_EQ(sim.log.Count(kWindowedPlace), 1u);
}

// The active window can be the game's while another is in front. Row 6 then re-places the game
// without rebuilding DirectDraw, so the object is still at the normal level; only the next tick,
// which finds the game in front and the flag still set, takes the exclusive level.
TEST_F(HideAndShow, Row6KeepsTheGameHiddenAndRow1FollowsInTheNextTick) {
    GoHidden();
    sim.windows.SetActiveWindow(desk.game);
    Tick();  // row 6 brings the game to the foreground but leaves it marked hidden
    EXPECT_TRUE(form.GameHidden);
    EXPECT_EQ(sim.windows.foreground(), desk.game);
    Tick();
    EXPECT_FALSE(form.GameHidden);
    EXPECT_TRUE(Held()->exclusive());
}

// A renewal or a show that cannot bring 800 x 600 back is retried, but not in every tick:
// each try is a mode switch attempt and a re-placement of the game.
struct StormCase {
    // `refuse` starts the failure and `allow` ends it. `change` is the mode switch that provokes a
    // renewal, and is not used when `from_hidden` is set, where the game's return provokes the
    // rebuild instead.
    const char* name;
    bool from_hidden;  // the failing show is the game's return, not a renewal
    std::function<void(Sim&)> refuse;
    std::function<void(Sim&)> allow;
    DisplayMode change{1024, 768};  // another program's, for a renewal
    DirectDrawOf of = DirectDrawOf::Windows;
};

class RenewalBound : public FormTest, public ::testing::WithParamInterface<StormCase> {
protected:
    // The parameter can be read this early, even before the parameter base is built, because
    // `GetParam` is static and the value is set before the fixture is constructed.
    RenewalBound() : FormTest({}, GetParam().of == DirectDrawOf::Wine) {}

    // Ticks until the simulated clock reaches `until`, noting when objects were made.
    void RunUntil(std::chrono::milliseconds until) {
        while (sim.app.now() < until) {
            const std::size_t mark = Mark();
            Tick();
            const std::size_t made = sim.log.Only({kCreate}, mark).size();
            // Adds one entry for each object made, so two creations in a single tick count as two
            // rebuilds at the same time. The time is the clock's after the tick.
            rebuilds.insert(rebuilds.end(), made, sim.app.now());
        }
    }
    bool GameIsFullscreen() const { return ShownFullscreen(sim, desk.game); }
    std::vector<std::chrono::milliseconds> rebuilds;
};

TEST_P(RenewalBound, AtMostTwoRebuildsASecondAndFullscreenWithinASecondOnceTheModeIsBack) {
    const StormCase& c = GetParam();
    using std::chrono::milliseconds;
    sim.app.SetTimeLimit(milliseconds(10000));
    // The failure begins only after the starting state is reached, because reaching it needs a
    // working mode switch, and before the change that provokes the rebuild, so that the first try
    // already fails.
    if (c.from_hidden) {
        GoHidden();
        c.refuse(sim);
        sim.windows.SetForegroundWindow(desk.game);
    } else {
        GoFullscreen();
        c.refuse(sim);
        sim.windows.SetDisplayMode(c.change);
    }
    const milliseconds start = sim.app.now();
    RunUntil(start + milliseconds(3000));
    // At least three are needed for the loop below to compare anything, and they show that the
    // form keeps trying.
    ASSERT_GE(rebuilds.size(), 3u) << "the manager gave up renewing";
    for (std::size_t i = 2; i < rebuilds.size(); ++i) {
        // Comparing each rebuild with the one two before it bounds any run of three: times of 0,
        // 500 and 1000 ms pass, while 0, 400 and 900 ms fail.
        EXPECT_GE(rebuilds[i] - rebuilds[i - 2], milliseconds(1000))
            << "three rebuilds within a second, the last at " << rebuilds[i].count() << " ms";
    }
    EXPECT_FALSE(form.GameHidden);
    EXPECT_TRUE(form.FullscreenOn);
    EXPECT_LE(sim.display.max_alive(), 1);

    c.allow(sim);
    const milliseconds allowed = sim.app.now();
    // This bounds the pause from the other side: a retry delay longer than a second would meet the
    // rebuild limit but leave the player waiting here. The loop stops at the first fullscreen tick
    // or at the limit, so the result is checked once more after it.
    while (!GameIsFullscreen() && sim.app.now() < allowed + milliseconds(1000)) {
        Tick();
    }
    EXPECT_TRUE(GameIsFullscreen()) << "not fullscreen 1 s after the mode became available";
}

INSTANTIATE_TEST_SUITE_P(
    Focus, RenewalBound,
    ::testing::Values(
        StormCase{"ModeRefusedOnRenewal", false,
                  [](Sim& s) { s.display.Script(DdCall::Mode, kDdErrInvalidMode); },
                  [](Sim& s) { s.display.Heal(); }},
        StormCase{"ModeRefusedOnReturn", true,
                  [](Sim& s) { s.display.Script(DdCall::Mode, kDdErrInvalidMode); },
                  [](Sim& s) { s.display.Heal(); }},
        StormCase{"CreationFailsOnRenewal", false,
                  [](Sim& s) { s.display.Script(DdCall::Create, kDdErrNoDirectDrawHw); },
                  [](Sim& s) { s.display.Heal(); }},
        StormCase{
            "ExclusiveLevelRefusedOnReturn", true,
            [](Sim& s) { s.display.Script(DdCall::Exclusive, kDdErrExclusiveModeAlreadySet); },
            [](Sim& s) { s.display.Heal(); }},
        StormCase{"ScreenStaysAnotherWidthAfterTheSwitch", false,
                  [](Sim& s) { s.windows.ReportScreenWidth(1000); },
                  [](Sim& s) { s.windows.ReportScreenWidth(std::nullopt); }},
        StormCase{"DepthStays16BitsAfterTheSwitch", false, [](Sim& s) { s.windows.KeepDepth(16); },
                  [](Sim& s) { s.windows.KeepDepth(std::nullopt); }},
        // Another program's depth, which only the Wine layer's look at the mode sees.
        StormCase{"UnderWineDepthStays16BitsAfterTheSwitch", false,
                  [](Sim& s) { s.windows.KeepDepth(16); },
                  [](Sim& s) { s.windows.KeepDepth(std::nullopt); }, DisplayMode{800, 600, 16},
                  DirectDrawOf::Wine},
        StormCase{"UnderWineModeRefusedOnRenewal", false,
                  [](Sim& s) { s.display.Script(DdCall::Mode, kDdErrInvalidMode); },
                  [](Sim& s) { s.display.Heal(); }, DisplayMode{800, 600, 16}, DirectDrawOf::Wine},
        // Another program puts the desktop's mode back, and the metrics follow each change late.
        StormCase{"UnderWineScreenMetricsFollowTheModeLate", false,
                  [](Sim& s) {
                      s.display.Script(DdCall::Mode, kDdErrInvalidMode);
                      // `allow` heals only the display, so the metrics still lag when the mode
                      // becomes available and the game must reach fullscreen in time despite it.
                      s.windows.LagScreenMetrics(2);
                  },
                  [](Sim& s) { s.display.Heal(); }, DisplayMode{1280, 1024}, DirectDrawOf::Wine}),
    CaseName{});

// The limit on retries must not delay the first renewal after a quiet time. The count of created
// objects is cumulative, hence the difference, which must be exactly one.
TEST_F(HideAndShow, ASingleModeChangeByAnotherProgramIsUndoneInTheNextTick) {
    GoFullscreen();
    Tick(100);  // long after the fullscreen request
    sim.windows.SetDisplayMode(DisplayMode{1024, 768});
    const int created = sim.display.created();
    Tick();
    EXPECT_EQ(sim.display.created() - created, 1);
    EXPECT_EQ(sim.windows.display_mode(), (DisplayMode{800, 600}));
}

// A measure that read the game's screen before the metrics followed the mode and the screen's
// after would place the game over the desktop's size.
TEST_F(HideAndShow, TheFullscreenClientAreaIsTheScreenWhenTheMetricsFollowTheModeLate) {
    for (const int lagged_reads : {1, 2, 3, 4}) {
        SCOPED_TRACE(lagged_reads);
        sim.windows.LagScreenMetrics(lagged_reads);
        GoFullscreen();
        EXPECT_TRUE(ShownFullscreen(sim, desk.game));
        EXPECT_EQ(sim.windows.ClientRect(desk.game), (Rect{0, 0, 800, 600}));
        // Going back to windowed makes the next round a new fullscreen request with its own
        // measuring. The ASSERT stops the test otherwise, as a later round would then start from a
        // screen already switched.
        desk.Signal(0, 0);
        Tick(3);
        ASSERT_FALSE(form.FullscreenOn);
    }
}

// The width read from the screen decides on a rebuild, not the answer to the mode switch: the
// switch is refused here, but the screen is 800 wide already, so there is nothing to renew.
TEST_F(HideAndShow, DesktopAlready800WideNeverRebuilds) {
    sim.windows.SetDesktopMode(DisplayMode{800, 600});
    sim.display.Script(DdCall::Mode, kDdErrInvalidMode);
    GoFullscreen();
    const int created = sim.display.created();
    Tick(3);
    EXPECT_EQ(sim.display.created(), created);
}

enum class Operation { Hide, Show };

// The four results default to success, so a row names only the call that fails. `level` is what
// the new object must hold afterwards, 0 if its level was refused; it is not compared when no
// object is held.
struct RebuildCase {
    const char* name;
    Operation operation;
    HResult create = kDdOk;
    HResult exclusive = kDdOk;
    HResult mode = kDdOk;
    HResult normal = kDdOk;
    bool object_held = true;
    std::uint32_t level = 0;
};

class RebuildFailure : public FormTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(RebuildFailure, FlagsAndWindowFollowWhateverDirectDrawAnswers) {
    const RebuildCase& c = GetParam();
    if (c.operation == Operation::Hide) {
        GoFullscreen();
    } else {
        GoHidden();
    }
    sim.display.Script(DdCall::Create, c.create);
    sim.display.Script(DdCall::Exclusive, c.exclusive);
    sim.display.Script(DdCall::Mode, c.mode);
    sim.display.Script(DdCall::Normal, c.normal);
    const std::size_t mark = Mark();
    // The operations are called directly, without a tick, so the log after the mark holds nothing
    // but their own calls.
    if (c.operation == Operation::Hide) {
        form.gameHide();
        EXPECT_TRUE(form.GameHidden);
        EXPECT_EQ(sim.log.Count(kShowMinimize), 1u);
    } else {
        form.gameShow();
        EXPECT_FALSE(form.GameHidden);
        // The window calls are the same four in the same order whichever DirectDraw call failed,
        // so a refusal cannot leave the game minimized.
        EXPECT_EQ(
            sim.log.Only(
                {Op::Place, Op::Show, Op::ShowMessage, Op::BringToForeground, Op::Activate}, mark),
            (std::vector<Call>{kFullscreenPlace, kShowRestore, kBringGame, kActivateGame}));
    }
    EXPECT_TRUE(form.FullscreenOn);
    EXPECT_EQ(form.FDD7 != nullptr, c.object_held);
    if (c.object_held) {
        EXPECT_EQ(Held()->level(), c.level);
    }
    // The release must be the very first call after the mark, before anything that can fail.
    EXPECT_EQ(sim.log.Find(kRelease, mark), mark);
    EXPECT_EQ(sim.display.max_alive(), 1);
    // The width is 800 only if the exclusive level and the mode were both granted. ShowModeRefused
    // keeps its exclusive level but stays at 1280; a refused level or a failed creation has a
    // `level` of 0 and also gives 1280, as does a hide.
    EXPECT_EQ(sim.windows.display_mode().width,
              c.operation == Operation::Show && c.level != 0 && c.mode == kDdOk ? 800 : 1280);
}

INSTANTIATE_TEST_SUITE_P(Focus, RebuildFailure,
                         ::testing::Values(RebuildCase{.name = "HideCreationFails",
                                                       .operation = Operation::Hide,
                                                       .create = kEFail,
                                                       .object_held = false},
                                           RebuildCase{.name = "HideNormalRefused",
                                                       .operation = Operation::Hide,
                                                       .normal = kEFail,
                                                       .level = 0},
                                           RebuildCase{.name = "ShowCreationFails",
                                                       .operation = Operation::Show,
                                                       .create = kDdErrNoDirectDrawHw,
                                                       .object_held = false},
                                           RebuildCase{.name = "ShowExclusiveRefused",
                                                       .operation = Operation::Show,
                                                       .exclusive = kDdErrExclusiveModeAlreadySet,
                                                       .level = 0},
                                           RebuildCase{.name = "ShowModeRefused",
                                                       .operation = Operation::Show,
                                                       .mode = kDdErrInvalidMode,
                                                       .level = kDdsclFullscreen | kDdsclExclusive},
                                           RebuildCase{.name = "ShowGranted",
                                                       .operation = Operation::Show,
                                                       .level = kDdsclFullscreen | kDdsclExclusive},
                                           RebuildCase{.name = "HideGranted",
                                                       .operation = Operation::Hide,
                                                       .level = kDdsclNormal}),
                         CaseName{});

}  // namespace
}  // namespace tolvera::test
