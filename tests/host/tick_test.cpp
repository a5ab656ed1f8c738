/*
 * Drives the form tick by tick and checks what each tick does, and in what order. A tick looks up
 * the game and its signal window, carries out a fullscreen or windowed request read from the
 * signal's left edge, follows the foreground, tests the DirectDraw level and terminates if a
 * linked game has gone. The literal variant repeats lookups and placements in every tick, while
 * the ordinary form leaves out those that could change nothing. Most tests mark the log after
 * their set-up and judge only the calls made since.
 */
#include <climits>

#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;

using PhaseOrder = FormTest;
using LiteralPhaseOrder = LiteralFormTest;

// The log is filtered to the calls named here, so the test fixes their order and number but
// ignores others. The placement appears twice because the request makes it first and the focus
// phase then repeats it in the same tick.
TEST_F(LiteralPhaseOrder, FirstTickLinksRequestsThenFollowsFocus) {
    desk.Signal(1, 0);
    const std::size_t mark = Mark();
    Tick();

    EXPECT_TRUE(form.GameLinked);
    EXPECT_THAT(sim.log.Only({kFindGame, kFindSignal, kInfoSignal, kCreate, Op::SetCooperativeLevel,
                              Op::SetDisplayMode, Op::Place, Op::Show, Op::ShowMessage,
                              Op::BringToForeground, kForeground, kFindTaskbar, kFindStart,
                              kTestLevel, kScreenWidth, kTerminate},
                             mark),
                ElementsAre(kFindGame, kFindSignal, kInfoSignal, kCreate, kExclusiveLevel, kSetMode,
                            // The screen measured as the game sees it, in its own pixels and
                            // as the game sees it again.
                            kScreenWidth, kScreenWidth, kScreenWidth, kFullscreenPlace,
                            kShowRestore, kBringGame,
                            // The lookup sees the game in front, as the request left it.
                            kForeground, kFindTaskbar, kFindStart, kTestLevel, kScreenWidth,
                            kFullscreenPlace, kShowRestore, kBringGame))
        << sim.log.Dump(mark);
}

// The same tick with the economies: the game stands where the request put it, and it is in
// front, so neither the taskbar lookups nor a re-placement can change anything.
TEST_F(PhaseOrder, FirstTickLinksRequestsThenChecksTheSettledPlacement) {
    desk.Signal(1, 0);
    const std::size_t mark = Mark();
    Tick();

    EXPECT_TRUE(form.GameLinked);
    EXPECT_THAT(
        sim.log.Since(mark),
        ElementsAre(Call::Counted(Op::Tick, 1), kFindGame, Call::On(Op::WindowProcess, "game"),
                    kFindSignal, Call::On(Op::WindowProcess, "signal"), kGameSpace[0],
                    kGameSpace[1], kInfoSignal, kCreate, kExclusiveLevel, kSetMode,
                    kScreenMeasured[0], kScreenMeasured[1], kScreenMeasured[2], kScreenMeasured[3],
                    kScreenMeasured[4], kScreenMeasured[5], kScreenMeasured[6], kScreenMeasured[7],
                    kDisplayOn, Call::Metric(SystemMetric::CxDlgFrame),
                    Call::Metric(SystemMetric::CyDlgFrame), Call::Metric(SystemMetric::CyCaption),
                    kInfoGame, kFullscreenPlace, kShowRestore, kBringGame, kForeground, kTestLevel,
                    kScreenWidth, kInfoGame, Call::On(Op::WindowAbove, "game"),
                    // The request's placement looked at again, until it has held.
                    kInfoGame))
        << sim.log.Dump(mark);
}

// The game is linked first, since only a linked game's end terminates. The focus lookups and the
// level test still run in that tick, and Terminate has to be the very last call.
TEST_F(PhaseOrder, TerminationCheckEndsTheTick) {
    GoFullscreen();
    sim.windows.Remove(desk.game);
    const std::size_t mark = Mark();
    Tick();

    const std::vector<Call> tick = sim.log.Since(mark);
    ASSERT_FALSE(tick.empty());
    EXPECT_EQ(tick.back(), kTerminate) << sim.log.Dump(mark);
    EXPECT_THAT(
        sim.log.Only({kFindGame, kForeground, kFindTaskbar, kFindStart, kTestLevel, kTerminate},
                     mark),
        ElementsAre(kFindGame, kForeground, kFindTaskbar, kFindStart, kTestLevel, kTerminate));
}

TEST_F(LiteralPhaseOrder, ForegroundIsLookedUpInEveryTickEvenWhenNothingFollows) {
    // Without the signal window nothing is linked, which leaves the foreground and Start button
    // lookups once per tick, three in all, but no level test, metric or active-window call.
    sim.windows.Remove(desk.signal);
    const std::size_t mark = Mark();
    Tick(3);
    EXPECT_EQ(sim.log.Only({kForeground}, mark).size(), 3u);
    EXPECT_EQ(sim.log.Only({kFindStart}, mark).size(), 3u);
    EXPECT_EQ(sim.log.Only({kTestLevel, Op::Metric, kActiveWindow}, mark).size(), 0u);
}

// The same situation with the economies on: even the foreground lookup is left out.
TEST_F(PhaseOrder, NothingIsLookedUpWhileNothingFollowsTheForeground) {
    sim.windows.Remove(desk.signal);
    const std::size_t mark = Mark();
    Tick(3);
    EXPECT_THAT(
        sim.log.Only({kForeground, kFindTaskbar, kFindStart, kTestLevel, Op::Metric, kActiveWindow},
                     mark),
        IsEmpty());
}

using Link = FormTest;

// A link needs both windows. Without one the game's disappearance means nothing to the manager,
// which keeps running and does not terminate.
TEST_F(Link, GameWithoutSignalWindowIsNeverLinkedAndNotFollowedToItsEnd) {
    sim.windows.Remove(desk.signal);
    Tick(3);
    EXPECT_FALSE(form.GameLinked);
    sim.windows.Remove(desk.game);
    Tick(3);
    EXPECT_FALSE(form.GameLinked);
    EXPECT_EQ(sim.log.Count(kTerminate), 0u);
    EXPECT_EQ(sim.display.created(), 0);
}

TEST_F(Link, SignalWindowWithoutGameWindowIsNoLink) {
    sim.windows.Remove(desk.game);
    desk.Signal(1, 0);
    Tick(2);
    EXPECT_FALSE(form.GameLinked);
    EXPECT_EQ(sim.display.created(), 0);
    EXPECT_EQ(sim.log.Count(kTerminate), 0u);
}

TEST_F(Link, LinkWithoutRequestStaysWindowed) {
    Tick();
    EXPECT_TRUE(form.GameLinked);
    EXPECT_FALSE(form.FullscreenOn);
    // A link alone makes no DirectDraw object; the first one comes with a request.
    EXPECT_EQ(sim.display.created(), 0);
}

// The link is kept once made. Losing the signal window leaves it standing, so the later loss of
// the game still ends the manager, and does so once.
TEST_F(Link, IsNeverClearedWhenTheSignalWindowGoes) {
    Tick();
    sim.windows.Remove(desk.signal);
    Tick(2);
    EXPECT_TRUE(form.GameLinked);
    sim.windows.Remove(desk.game);
    Tick();
    EXPECT_EQ(sim.log.Count(kTerminate), 1u);
}

// Both windows exist, so the game is linked and its end must end the manager, even though
// the signal's coordinates could not be read in that tick.
TEST_F(Link, SignalWindowWhoseRectCannotBeReadStillLinks) {
    sim.windows.Edit(desk.signal).info_fails = true;
    Tick();
    EXPECT_TRUE(form.GameLinked);
    sim.windows.Remove(desk.game);
    Tick();
    EXPECT_EQ(sim.log.Count(kTerminate), 1u);
}

struct OwnershipCase {
    const char* name;
    int impostors;  // another process's signal windows, in front of the game's
    bool genuine;   // the game's own signal window exists
    // The left edges carry the request: 1 asks for fullscreen, 0 for windowed, and 2 stands for no
    // request.
    int impostor_left;
    int genuine_left;
    bool linked;
    bool fullscreen;
};

class SignalOwnership : public FormTest, public ::testing::WithParamInterface<OwnershipCase> {};

TEST_P(SignalOwnership, OnlyTheGameProcessSignalWindowCounts) {
    const OwnershipCase& c = GetParam();
    if (c.genuine) {
        desk.Signal(c.genuine_left, 0);
    } else {
        sim.windows.Remove(desk.signal);
    }
    std::vector<WindowHandle> impostors;
    // Each impostor gets a process number of its own and is added in front, so a search that
    // stopped at the first match would never reach the genuine window.
    for (int i = 0; i < c.impostors; ++i) {
        impostors.push_back(
            sim.windows.AddWindow({"impostor",
                                   kGameClass,
                                   kSignalTitle,
                                   kOtherProcess + 1 + static_cast<unsigned>(i),
                                   {c.impostor_left, 0, c.impostor_left + 10, 10}}));
        if (c.genuine) {
            // Guards the premise of the case: with the impostor behind, the genuine window would
            // be found first and the test would prove nothing.
            ASSERT_TRUE(sim.windows.IsAbove(impostors.back(), desk.signal));
        }
    }
    Tick();
    EXPECT_EQ(form.GameLinked, c.linked);
    EXPECT_EQ(form.FullscreenOn, c.fullscreen);
    // The impostor's window is never acted on.
    EXPECT_EQ(sim.log.Count(Call::On(Op::Info, "impostor")), 0u);
}

// The two edges differ in each case with a genuine window, so the result tells whose was read.
// With the impostor at 1 and the game's at 2, the game is linked yet stays windowed; swapped, it
// goes fullscreen. Three impostors show that the search passes over more than one.
INSTANTIATE_TEST_SUITE_P(
    Tick, SignalOwnership,
    ::testing::Values(OwnershipCase{"ImpostorOnly", 1, false, 1, 0, false, false},
                      OwnershipCase{"ImpostorAsksInFront", 1, true, 1, 2, true, false},
                      OwnershipCase{"GenuineAsksBehindImpostor", 1, true, 2, 1, true, true},
                      OwnershipCase{"GenuineBehindThreeImpostors", 3, true, 0, 1, true, true}),
    CaseName{});

struct LeftCase {
    const char* name;
    bool start_fullscreen;
    int left;
    bool fullscreen_after;
    int objects_created;  // by this tick
};

class Requests : public FormTest, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(Requests, SignalLeftIsALevelActedOnOnlyWhenTheStateDiffers) {
    const LeftCase& c = GetParam();
    if (c.start_fullscreen) {
        GoFullscreen();
    } else {
        Tick();  // linked, windowed
    }
    // Going fullscreen has already made an object, so only the growth from here on counts.
    const int created = sim.display.created();
    const std::size_t mark = Mark();
    desk.Signal(c.left, 0);
    Tick();
    EXPECT_EQ(form.FullscreenOn, c.fullscreen_after);
    EXPECT_EQ(sim.display.created() - created, c.objects_created) << sim.log.Dump(mark);
    // Leaving fullscreen releases the one object held, while entering it from the first windowed
    // state has none to release.
    if (c.start_fullscreen != c.fullscreen_after) {
        EXPECT_EQ(sim.log.Count(kRelease), c.start_fullscreen ? 1u : 0u);
    }
}

// Only 0 and 1 are requests, and each acts only if the state differs. Going windowed also makes
// one object, at the normal level. The value 257 has 1 in its low byte, so it would pass for a
// request if the edge were cut to a byte.
INSTANTIATE_TEST_SUITE_P(Tick, Requests,
                         ::testing::Values(LeftCase{"WindowedLeft1", false, 1, true, 1},
                                           LeftCase{"WindowedLeft0", false, 0, false, 0},
                                           LeftCase{"WindowedLeft2", false, 2, false, 0},
                                           LeftCase{"WindowedLeftMinus1", false, -1, false, 0},
                                           LeftCase{"WindowedLeftMin", false, INT_MIN, false, 0},
                                           LeftCase{"WindowedLeftMax", false, INT_MAX, false, 0},
                                           LeftCase{"WindowedLeft257", false, 257, false, 0},
                                           LeftCase{"FullscreenLeft0", true, 0, false, 1},
                                           LeftCase{"FullscreenLeft1", true, 1, true, 0},
                                           LeftCase{"FullscreenLeft2", true, 2, true, 0},
                                           LeftCase{"FullscreenLeftMinus1", true, -1, true, 0},
                                           LeftCase{"FullscreenLeftMax", true, INT_MAX, true, 0}),
                         CaseName{});

using Request = FormTest;

// The release has to come first because it brings the desktop mode back; only then does the
// windowed position refer to the desktop's coordinates.
TEST_F(Request, WindowedRequestReleasesFirstThenPlacesAtTheDesktopPosition) {
    GoFullscreen();
    desk.Signal(0, 0);
    const std::size_t mark = Mark();
    Tick();
    EXPECT_THAT(
        sim.log.Only({kRelease, kCreate, Op::SetCooperativeLevel, Op::SetDisplayMode, Op::Place,
                      Op::Show, Op::ShowMessage, Op::BringToForeground},
                     mark),
        ElementsAre(kRelease, kCreate, kNormalLevel, kWindowedPlace, kShowRestore, kBringGame));
    ASSERT_NE(Held(), nullptr);
    EXPECT_EQ(Held()->level(), kDdsclNormal);
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
    // No longer above every other window.
    EXPECT_FALSE(sim.windows.Get(desk.game).traits.topmost);
    // The game was topmost while fullscreen, so going windowed must also take it out of that band,
    // or it would go on covering the taskbar.
    EXPECT_FALSE(sim.windows.IsAbove(desk.game, desk.taskbar));
}

TEST_F(Request, StandingFullscreenRequestIsCarriedOutOnce) {
    desk.Signal(1, 5);
    // The signal stays at 1 throughout, but after the first tick the state already matches it, so
    // the other four ticks neither make an object nor place the window again.
    Tick(5);
    EXPECT_EQ(sim.display.created(), 1);
    EXPECT_EQ(sim.log.Count(Op::Place), 1u);
}

// Without the game window there is no process to check the signal window against, so the
// tick that misses the game carries out no request before it terminates.
TEST_F(Request, TickWithoutTheGameWindowMakesNoRequest) {
    GoFullscreen();
    // Asks for windowed in the very tick that finds no game: FullscreenOn staying true shows that
    // the request was not taken up.
    desk.Signal(0, 0);
    sim.windows.Remove(desk.game);
    const std::size_t mark = Mark();
    Tick();
    EXPECT_TRUE(form.FullscreenOn);
    EXPECT_EQ(sim.log.Only({kRelease, kCreate, Op::Place, kTerminate}, mark),
              std::vector<Call>{kTerminate});
}

// The game's request and the focus decisions read the signal as this tick fetched it; a
// tick that could not fetch it has no request and no re-placement.
struct UnreadableSignal {
    const char* name;
    // Makes the signal unreadable from the next tick on, by one of the two routes listed with the
    // cases.
    std::function<void(Sim&, GameDesk&)> hide;
};

// Uses the literal form because it re-places the game in every fullscreen tick; placements that
// stop are then due to the signal alone.
class OneTickValues : public LiteralFormTest,
                      public ::testing::WithParamInterface<UnreadableSignal> {};

TEST_P(OneTickValues, NoStaleReplacement) {
    GoFullscreen();
    Tick();
    ASSERT_EQ(sim.log.Count(Op::Place), 3u);  // the request's and one per tick since
    GetParam().hide(sim, desk);
    const std::size_t mark = Mark();
    Tick(3);
    EXPECT_EQ(sim.log.Only({Op::Place, kCreate, kRelease}, mark).size(), 0u) << sim.log.Dump(mark);
    EXPECT_TRUE(form.FullscreenOn);
}

TEST_P(OneTickValues, NoStaleRequestAfterTheGameComesBack) {
    GoHidden();
    // Put up while the game is hidden, when requests are not carried out. It is not stored either:
    // a later tick has to read it from the signal again.
    desk.Signal(0, 0);
    Tick();  // hidden: the windowed request waits
    EXPECT_TRUE(form.FullscreenOn);
    sim.windows.SetForegroundWindow(desk.game);
    // This tick only shows the game again and leaves the windowed request for the next one, by
    // which time the signal can no longer be read.
    Tick();  // gameShow
    ASSERT_FALSE(form.GameHidden);
    GetParam().hide(sim, desk);
    Tick();
    EXPECT_TRUE(form.FullscreenOn);
    ASSERT_NE(Held(), nullptr);
    // Acting on the remembered 0 would have replaced the exclusive object with one at the normal
    // level.
    EXPECT_TRUE(Held()->exclusive());
}

// The first case fails at the lookup of the window. In the second the window is found and only its
// rectangle cannot be read, so values left from the previous tick could slip through there.
INSTANTIATE_TEST_SUITE_P(Tick, OneTickValues,
                         ::testing::Values(UnreadableSignal{"SignalWindowGone",
                                                            [](Sim& sim, GameDesk& desk) {
                                                                sim.windows.Remove(desk.signal);
                                                            }},
                                           UnreadableSignal{
                                               "RectUnreadable",
                                               [](Sim& sim, GameDesk& desk) {
                                                   sim.windows.Edit(desk.signal).info_fails = true;
                                               }}),
                         CaseName{});

}  // namespace
}  // namespace tolvera::test
