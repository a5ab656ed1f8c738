/*
 * Drives the manager's form on a simulated desktop and checks three things: taking and giving back
 * the DirectDraw object, placing the game window, and what a fullscreen request does when
 * DirectDraw answers with something other than success. A test prepares results, metrics or a
 * window frame, makes the call directly or through ticks, then compares the simulation's call log
 * and the state left behind. The log mark is taken after the preparation, so that the calls
 * compared are those of the step under test. Tests that call setGameFormPos directly run a tick
 * first, because the form learns of the game window there.
 */
#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;

// What the form holds after the call: no object at all, an object that was created but granted no
// cooperative level, or an object at one of the two levels. NoLevel and None are kept apart
// because a refused level leaves an object that still has to be released.
enum class Holds { None, NoLevel, Exclusive, Normal };

// One row: the arguments, the flag beforehand, the scripted answers of the four DirectDraw calls,
// and the expected outcome. Answers left out of a row are kDdOk, so a row names just the call that
// goes wrong.
struct InitCase {
    const char* name;
    bool fullscreen_;
    // Whether the call may write FullscreenOn. With false the flag must come out as it went in,
    // whatever DirectDraw answers.
    bool set_value;
    bool fullscreen_on_before;
    HResult create = kDdOk;
    HResult exclusive = kDdOk;
    HResult mode = kDdOk;
    HResult normal = kDdOk;
    // The value InitDirectDraw returns: the first answer that is not kDdOk, passed on unchanged,
    // or kDdOk.
    HResult result = kDdOk;
    Holds held = Holds::None;
    // The flag follows the level, not the mode. ModeRefused ends with true because the exclusive
    // level was granted before the mode failed, while a failed creation leaves the flag as it was.
    bool fullscreen_on_after = false;
};

// The rig is built anew for each row, so scripted answers and the log do not carry over from one
// row to the next.
class InitDirectDrawTable : public FormTest, public ::testing::WithParamInterface<InitCase> {};

// Replaces a held object under the row's scripted answers, then checks the returned value, the
// flag, the object now held, the display mode and the order of the calls.
TEST_P(InitDirectDrawTable, ResultObjectAndFlag) {
    const InitCase& c = GetParam();
    // An object is already held, as in every caller but the first fullscreen request.
    form.InitDirectDraw(desk.game, kWindowed, kKeepFullscreenOn);
    // Without a held object there would be no release to see, and the order checked below would
    // mean nothing.
    ASSERT_NE(form.FDD7, nullptr);
    // Set by hand after the preparing call, so that the row's starting value is what the call
    // under test finds.
    form.FullscreenOn = c.fullscreen_on_before;
    // The answers are scripted after the preparing call, which therefore succeeds in every row.
    sim.display.Script(DdCall::Create, c.create);
    sim.display.Script(DdCall::Exclusive, c.exclusive);
    sim.display.Script(DdCall::Mode, c.mode);
    sim.display.Script(DdCall::Normal, c.normal);
    // From here the log should open with the release of the prepared object.
    const std::size_t mark = Mark();

    EXPECT_EQ(form.InitDirectDraw(desk.game, c.fullscreen_, c.set_value), c.result);

    EXPECT_EQ(form.FullscreenOn, c.fullscreen_on_after);
    switch (c.held) {
        case Holds::None:
            EXPECT_EQ(form.FDD7, nullptr);
            break;
        case Holds::NoLevel:
            ASSERT_NE(Held(), nullptr);
            // Level 0 is an object without any granted level; it differs from the normal level,
            // whose value is 0x8.
            EXPECT_EQ(Held()->level(), 0u);
            break;
        case Holds::Exclusive:
            ASSERT_NE(Held(), nullptr);
            // Both flags are needed together: 0x1 for fullscreen and 0x10 for exclusive make the
            // 0x11 of kExclusiveLevel.
            EXPECT_EQ(Held()->level(), kDdsclFullscreen | kDdsclExclusive);
            EXPECT_EQ(Held()->window(), desk.game);
            break;
        case Holds::Normal:
            ASSERT_NE(Held(), nullptr);
            EXPECT_EQ(Held()->level(), kDdsclNormal);
            EXPECT_EQ(Held()->window(), desk.game);
            break;
    }
    // Holding the exclusive level is not enough for the 800x600 mode: in ModeRefused the object is
    // exclusive and the desktop mode stays.
    const bool switched = c.held == Holds::Exclusive && c.mode == kDdOk;
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(sim.windows.display_mode(), (switched ? DisplayMode{800, 600} : kDesktopMode));
    // The old object goes before the new one is asked for.
    EXPECT_EQ(sim.log.Find(kRelease, mark), mark) << sim.log.Dump(mark);
    // The creation must follow the release directly, with no other call between them.
    EXPECT_EQ(sim.log.Find(kCreate, mark), mark + 1);
    // Counted over the whole test, so creating the new object before releasing the old one would
    // give 2 here.
    EXPECT_EQ(sim.display.max_alive(), 1);
    // Nothing is asked of an object once one of its calls failed.
    if (c.create != kDdOk) {
        // The two calls are the release and the failed creation; a level asked of an object that
        // does not exist would make it three.
        EXPECT_EQ(sim.log.size() - mark, 2u) << sim.log.Dump(mark);
    }
    // The count runs over the whole log, which works because the preparing call was windowed and
    // set no mode.
    if (c.exclusive != kDdOk) {
        EXPECT_EQ(sim.log.Count(Op::SetDisplayMode), 0u);
    }
}

// A positive HRESULT, which counts as success by its sign although it is not kDdOk. InitDirectDraw
// stops at it as at an error, while the fullscreen request does not end the program over it.
constexpr HResult kSFalse = 1;

// The rows fall into two groups. Those with set_value true show when the flag changes:
// NormalRefused goes from true to false although the level was refused, and NormalCreationFails
// keeps true because creation comes first. The KeepFlag rows repeat the paths with set_value
// false, where before and after are equal.
INSTANTIATE_TEST_SUITE_P(Display, InitDirectDrawTable,
                         ::testing::Values(InitCase{.name = "ExclusiveGranted",
                                                    .fullscreen_ = true,
                                                    .set_value = true,
                                                    .fullscreen_on_before = false,
                                                    .held = Holds::Exclusive,
                                                    .fullscreen_on_after = true},
                                           InitCase{.name = "CreationFails",
                                                    .fullscreen_ = true,
                                                    .set_value = true,
                                                    .fullscreen_on_before = false,
                                                    .create = kDdErrNoDirectDrawHw,
                                                    .result = kDdErrNoDirectDrawHw,
                                                    .held = Holds::None,
                                                    .fullscreen_on_after = false},
                                           InitCase{.name = "CreationAnswersPositive",
                                                    .fullscreen_ = true,
                                                    .set_value = true,
                                                    .fullscreen_on_before = false,
                                                    .create = kSFalse,
                                                    .result = kSFalse,
                                                    .held = Holds::None,
                                                    .fullscreen_on_after = false},
                                           InitCase{.name = "ExclusiveRefused",
                                                    .fullscreen_ = true,
                                                    .set_value = true,
                                                    .fullscreen_on_before = false,
                                                    .exclusive = kDdErrExclusiveModeAlreadySet,
                                                    .result = kDdErrExclusiveModeAlreadySet,
                                                    .held = Holds::NoLevel,
                                                    .fullscreen_on_after = false},
                                           InitCase{.name = "ModeRefused",
                                                    .fullscreen_ = true,
                                                    .set_value = true,
                                                    .fullscreen_on_before = false,
                                                    .mode = kDdErrInvalidMode,
                                                    .result = kDdErrInvalidMode,
                                                    .held = Holds::Exclusive,
                                                    .fullscreen_on_after = true},
                                           InitCase{.name = "NormalGranted",
                                                    .fullscreen_ = false,
                                                    .set_value = true,
                                                    .fullscreen_on_before = true,
                                                    .held = Holds::Normal,
                                                    .fullscreen_on_after = false},
                                           InitCase{.name = "NormalRefused",
                                                    .fullscreen_ = false,
                                                    .set_value = true,
                                                    .fullscreen_on_before = true,
                                                    .normal = kEFail,
                                                    .result = kEFail,
                                                    .held = Holds::NoLevel,
                                                    .fullscreen_on_after = false},
                                           InitCase{.name = "NormalCreationFails",
                                                    .fullscreen_ = false,
                                                    .set_value = true,
                                                    .fullscreen_on_before = true,
                                                    .create = kEFail,
                                                    .result = kEFail,
                                                    .held = Holds::None,
                                                    .fullscreen_on_after = true},
                                           InitCase{.name = "KeepFlagExclusive",
                                                    .fullscreen_ = true,
                                                    .set_value = false,
                                                    .fullscreen_on_before = false,
                                                    .held = Holds::Exclusive,
                                                    .fullscreen_on_after = false},
                                           InitCase{.name = "KeepFlagNormal",
                                                    .fullscreen_ = false,
                                                    .set_value = false,
                                                    .fullscreen_on_before = true,
                                                    .held = Holds::Normal,
                                                    .fullscreen_on_after = true},
                                           InitCase{.name = "KeepFlagModeRefused",
                                                    .fullscreen_ = true,
                                                    .set_value = false,
                                                    .fullscreen_on_before = false,
                                                    .mode = kDdErrInvalidMode,
                                                    .result = kDdErrInvalidMode,
                                                    .held = Holds::Exclusive,
                                                    .fullscreen_on_after = false},
                                           InitCase{.name = "KeepFlagNormalRefused",
                                                    .fullscreen_ = false,
                                                    .set_value = false,
                                                    .fullscreen_on_before = false,
                                                    .normal = kEFail,
                                                    .result = kEFail,
                                                    .held = Holds::NoLevel,
                                                    .fullscreen_on_after = false},
                                           InitCase{.name = "KeepFlagCreationFails",
                                                    .fullscreen_ = true,
                                                    .set_value = false,
                                                    .fullscreen_on_before = true,
                                                    .create = kEFail,
                                                    .result = kEFail,
                                                    .held = Holds::None,
                                                    .fullscreen_on_after = true}),
                         CaseName{});

using FreeDirectDraw = FormTest;

// The second call must find nothing to release, so the log holds a single release. Giving up the
// object brings the desktop mode back but does not touch FullscreenOn; a caller that wants the
// flag changed has to do so itself.
TEST_F(FreeDirectDraw, ReleasesTheHeldObjectOnceAndGivesTheDisplayBack) {
    form.InitDirectDraw(desk.game, kFullscreen, kSetFullscreenOn);
    // Makes sure that the mode really was switched, or its return to the desktop mode below would
    // prove nothing.
    ASSERT_EQ(sim.windows.display_mode(), (DisplayMode{800, 600}));
    const std::size_t mark = Mark();
    form.FreeDirectDraw();
    form.FreeDirectDraw();
    EXPECT_THAT(sim.log.Since(mark), ElementsAre(kRelease));
    EXPECT_EQ(form.FDD7, nullptr);
    EXPECT_EQ(sim.display.alive(), 0);
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
    EXPECT_TRUE(form.FullscreenOn);
}

// The form is fresh and has made no request yet, so freeing must be harmless before the first
// object exists.
TEST_F(FreeDirectDraw, WithNothingHeldDoesNothing) {
    const std::size_t mark = Mark();
    form.FreeDirectDraw();
    EXPECT_THAT(sim.log.Since(mark), IsEmpty());
}

// One row: the arguments of setGameFormPos, the metrics the system reports, and the complete list
// of calls expected in order, reads included.
struct PlacementCase {
    const char* name;
    bool fullscreen;
    // Activation adds the restore and the bringing to the foreground after the placement; without
    // it the window is placed and nothing more.
    bool activate;
    int frame_cx;
    int frame_cy;
    int caption_cy;
    std::vector<Call> calls;
};

class Placement : public FormTest, public ::testing::WithParamInterface<PlacementCase> {};

// The metrics are changed after the tick and before the call, so a size worked out from earlier
// values would show in the logged placement.
TEST_P(Placement, SizeFromTheMetricsOfThisCall) {
    const PlacementCase& c = GetParam();
    Tick();  // GameWnd found
    sim.windows.SetMetric(SystemMetric::CxDlgFrame, c.frame_cx);
    sim.windows.SetMetric(SystemMetric::CyDlgFrame, c.frame_cy);
    sim.windows.SetMetric(SystemMetric::CyCaption, c.caption_cy);
    const std::size_t mark = Mark();
    form.setGameFormPos(c.fullscreen, c.activate);
    // Compares the whole log since the mark, so an extra read or a changed order fails as well as
    // a wrong rectangle.
    EXPECT_EQ(sim.log.Since(mark), c.calls);
    // The form also keeps the metrics it has just read in its fields.
    EXPECT_EQ(form.FrameCX, c.frame_cx);
    EXPECT_EQ(form.FrameCY, c.frame_cy);
    EXPECT_EQ(form.CaptionCY, c.caption_cy);
}

// Puts the reads that precede a placement in front of the calls the row is about.
std::vector<Call> Calls(const std::vector<Call>& tail) {
    return Then(kPlacementReads, tail);
}

// A fullscreen window starts at minus the frame, and at minus frame and caption, and is larger
// than 800x600 by both. With 3, 3 and 18 that is -3, -21, 806 and 624; LargerFrames with 4, 5 and
// 23 gives -4, -(5 + 23) = -28, 800 + 8 = 808 and 600 + 10 + 23 = 633. Windowed placements use the
// same size at 100, 100.
INSTANTIATE_TEST_SUITE_P(
    Display, Placement,
    ::testing::Values(PlacementCase{"Fullscreen", true, true, 3, 3, 18,
                                    Calls({kFullscreenPlace, kShowRestore, kBringGame})},
                      PlacementCase{"Windowed", false, true, 3, 3, 18,
                                    Calls({kWindowedPlace, kShowRestore, kBringGame})},
                      PlacementCase{"FullscreenWithoutActivation", true, false, 3, 3, 18,
                                    Calls({kFullscreenPlace})},
                      PlacementCase{"LargerFrames", true, true, 4, 5, 23,
                                    Calls({Call::Place("game", ZOrder::TopMost, -4, -28, 808, 633),
                                           kShowRestore, kBringGame})},
                      PlacementCase{
                          "NoFrames", false, false, 0, 0, 0,
                          Calls({Call::Place("game", ZOrder::NoTopMost, 100, 100, 800, 600)})}),
    CaseName{});

// The client area goes where it belongs by the frame the window has when it is placed: the one
// the metrics describe (the calls are then those of the metrics alone), Wine's popup at the
// exclusive level, or a frame of its own. A minimized or maximized window comes back from its
// restore where it stood before and is placed again once the next tick finds it there.
enum class Before { Normal, Minimized, Maximized, MaximizedThenMinimized };

// One row: the frame the window really has, the state it is in before the call, and the placements
// and activations expected until the placement holds.
struct FrameCase {
    const char* name;
    WindowFrame frame;
    Before before;
    bool fullscreen;
    std::vector<Call> acted;  // Place, Show and BringToForeground, in order
};

class PlacementByFrame : public FormTest, public ::testing::WithParamInterface<FrameCase> {};

// Gives the window its frame and state, places it, and lets ticks run until no placement is
// pending. The actions must match the row, and the client area must end up right.
TEST_P(PlacementByFrame, PutsTheClientAreaWhereItBelongs) {
    const FrameCase& c = GetParam();
    Tick();  // GameWnd found
    SimWindow& game = sim.windows.Edit(desk.game);
    game.traits.frame = c.frame;
    // The thickness on the left, top, right and bottom. FrameOfItsOwn is placed by it: -8 and -31,
    // 800 + 16 = 816 wide and 600 + 31 + 8 = 639 high.
    game.traits.own_frame = Rect{8, 31, 8, 8};
    // Maximizing comes before minimizing, so that in the combined state the first restore brings
    // the window back maximized rather than normal.
    if (c.before == Before::Maximized || c.before == Before::MaximizedThenMinimized) {
        sim.windows.Maximize(desk.game);
    }
    if (c.before == Before::Minimized || c.before == Before::MaximizedThenMinimized) {
        sim.windows.Show(desk.game, ShowCommand::Minimize);
    }
    // Taken after the window was put in its starting state, so that the minimizing above is not
    // mistaken for an action of the form.
    const std::size_t mark = Mark();
    form.setGameFormPos(c.fullscreen, kActivate);
    // The ticks that look at the placement again, each at its end, until it has held.
    for (int i = 0; i < 20 && form.PlacementPending(); ++i) {
        Tick();
    }
    // ShowMessage is in the filter although no row expects one: a message box during a placement
    // would fail the comparison.
    EXPECT_EQ(sim.log.Only({Op::Place, Op::Show, Op::ShowMessage, Op::BringToForeground}, mark),
              c.acted)
        << sim.log.Dump(mark);
    const SimWindow& placed = sim.windows.Get(desk.game);
    EXPECT_FALSE(placed.minimized);
    EXPECT_FALSE(placed.maximized);
    const Rect client = sim.windows.ClientRect(desk.game);
    if (c.fullscreen) {
        EXPECT_EQ(client, (Rect{0, 0, 800, 600}));
    } else {
        // In windowed placement the outer corner of the window stands at 100, 100, not its client
        // area; the client area is checked by its size alone.
        EXPECT_EQ(placed.traits.rect.left, 100);
        EXPECT_EQ(placed.traits.rect.top, 100);
        EXPECT_EQ(client.right - client.left, 800);
        EXPECT_EQ(client.bottom - client.top, 600);
    }
}

// What follows every placement made with activation, in this order.
const std::vector<Call> kActivation = {kShowRestore, kBringGame};

// The number of rounds depends on the starting state. A normal window is placed once; a minimized
// or maximized one a second time after its restore; one maximized and then minimized a third time,
// since two restores are needed to reach its normal place.
INSTANTIATE_TEST_SUITE_P(
    Display, PlacementByFrame,
    ::testing::Values(
        FrameCase{"CaptionAsTheMetricsDescribe", WindowFrame::Caption, Before::Normal, true,
                  Then({kFullscreenPlace}, kActivation)},
        FrameCase{"PopupOfWinesExclusiveLevel", WindowFrame::None, Before::Normal, true,
                  Then({Call::Place("game", ZOrder::TopMost, 0, 0, 800, 600)}, kActivation)},
        FrameCase{"FrameOfItsOwn", WindowFrame::Own, Before::Normal, true,
                  Then({Call::Place("game", ZOrder::TopMost, -8, -31, 816, 639)}, kActivation)},
        FrameCase{"PopupWindowed", WindowFrame::None, Before::Normal, false,
                  Then({Call::Place("game", ZOrder::NoTopMost, 100, 100, 800, 600)}, kActivation)},
        // Placed again once back, as its restore brings it back where it stood.
        FrameCase{
            "CaptionMinimized", WindowFrame::Caption, Before::Minimized, true,
            Then(Then({kFullscreenPlace}, kActivation), Then({kFullscreenPlace}, kActivation))},
        // Placed by the metrics, which do not describe it, then again by its own frame.
        FrameCase{"PopupMinimized", WindowFrame::None, Before::Minimized, true,
                  Then(Then({kFullscreenPlace}, kActivation),
                       Then({Call::Place("game", ZOrder::TopMost, 0, 0, 800, 600)}, kActivation))},
        FrameCase{
            "CaptionMaximized", WindowFrame::Caption, Before::Maximized, true,
            Then(Then({kFullscreenPlace}, kActivation), Then({kFullscreenPlace}, kActivation))},
        // The restore brings it back maximized, the next one to where it stood before that.
        FrameCase{
            "CaptionMaximizedThenMinimized", WindowFrame::Caption, Before::MaximizedThenMinimized,
            true,
            Then(Then(Then({kFullscreenPlace}, kActivation), Then({kFullscreenPlace}, kActivation)),
                 Then({kFullscreenPlace}, kActivation))}),
    CaseName{});

// Where the game's window does not let itself grow beyond the screen and its frame, as a window
// that leaves WM_GETMINMAXINFO to the system does, its client area stays short of the screen
// whatever the manager does; a game's runtime allows far more.
TEST_F(PlacementByFrame, AWindowClampedToTheDefaultMaximumFallsShortOfTheScreen) {
    Tick();
    sim.windows.Edit(desk.game).traits.max_track = Extent{812, 612};
    form.setGameFormPos(kFullscreen, kActivate);
    EXPECT_EQ(sim.windows.ClientRect(desk.game), (Rect{0, 0, 800, 588}));
}

using PlacementEffect = FormTest;

// The caption grows from 18 to 30 between two calls. The second placement must follow it: top -(3
// + 30) = -33 and height 600 + 6 + 30 = 636.
TEST_F(PlacementEffect, MetricsAreReadAfreshAtEveryCall) {
    Tick();
    form.setGameFormPos(kFullscreen, kNoActivation);
    sim.windows.SetMetric(SystemMetric::CyCaption, 30);
    const std::size_t mark = Mark();
    form.setGameFormPos(kFullscreen, kNoActivation);
    EXPECT_EQ(sim.log.Only({Op::Place}, mark),
              std::vector<Call>{Call::Place("game", ZOrder::TopMost, -3, -33, 806, 636)});
}

// Checks the result on the desktop instead of the logged calls, after a request that came through
// the signal and a tick.
TEST_F(PlacementEffect, FullscreenClientAreaCoversTheScreenAboveEverything) {
    GoFullscreen();
    const SimWindow& game = sim.windows.Get(desk.game);
    // Client area: inside the frames and below the caption.
    EXPECT_EQ(game.traits.rect.left + 3, 0);
    // The top edge carries the frame of 3 and the caption of 18, so the window's own top is -21.
    EXPECT_EQ(game.traits.rect.top + 3 + 18, 0);
    EXPECT_EQ(game.traits.rect.right - 3, 800);
    EXPECT_EQ(game.traits.rect.bottom - 3, 600);
    EXPECT_TRUE(game.traits.topmost);
    // Topmost alone is not enough, as other windows can be topmost too; the game must be first in
    // the stacking order.
    EXPECT_EQ(sim.windows.Stacking().front(), desk.game);
    EXPECT_EQ(sim.windows.foreground(), desk.game);
    EXPECT_FALSE(game.minimized);
}

// Starts from fullscreen because the game is topmost there, and a windowed placement has to undo
// that explicitly.
TEST_F(PlacementEffect, WindowedPlacementTakesTheGameOutOfTheTopmostBand) {
    GoFullscreen();
    form.setGameFormPos(kWindowed, kActivate);
    const SimWindow& game = sim.windows.Get(desk.game);
    EXPECT_FALSE(game.traits.topmost);
    // The corners follow from the size: 100 + 806 = 906 and 100 + 624 = 724.
    EXPECT_EQ(game.traits.rect, (Rect{100, 100, 906, 724}));
    // The game is now below the taskbar but, having been activated, still above the other window.
    EXPECT_TRUE(sim.windows.IsAbove(desk.taskbar, desk.game));
    EXPECT_TRUE(sim.windows.IsAbove(desk.game, desk.other));
}

// --- the fatal failure of the fullscreen request ---

struct FatalCase {
    const char* name;
    HResult create = kDdOk;
    HResult exclusive = kDdOk;
    HResult mode = kDdOk;
    std::vector<Call> after_box;  // what follows the message box, in order
};

class FatalRequest : public FormTest, public ::testing::WithParamInterface<FatalCase> {
protected:
    // Scripts the row's failure, raises the signal for fullscreen and lets ticks run. The results
    // must be scripted before the first tick, as that tick takes the signal and makes the request.
    void Fail() {
        const FatalCase& c = GetParam();
        sim.display.Script(DdCall::Create, c.create);
        sim.display.Script(DdCall::Exclusive, c.exclusive);
        sim.display.Script(DdCall::Mode, c.mode);
        desk.Signal(1, 0);
        // More ticks are asked for than can run, so that a program that failed to end would go on
        // and be noticed.
        Tick(5);  // ends at the program end
    }
};

// Looks at the log from the message box onward: the box, a tick that falls due while it is open,
// then the end as the row lists it.
TEST_P(FatalRequest, ShowsTheMessageThenEndsFromInsideTheTick) {
    Fail();
    ASSERT_EQ(sim.app.message_boxes().size(), 1u);
    EXPECT_EQ(sim.app.message_boxes()[0].text, L"Error initializing DirectDraw...");
    EXPECT_EQ(sim.app.message_boxes()[0].caption, L"Tolveramanager");
    EXPECT_TRUE(sim.app.halted());
    const std::size_t box = sim.log.Find(Op::ShowMessage);
    // Stops here if no box was logged, as the comparison below starts at this position.
    ASSERT_NE(box, std::string::npos);
    std::vector<Call> expected = {Call::ShowMessage(kInitErrorText)};
    // One tick fell due while the box was up; it returned at once.
    expected.push_back(Call::Counted(Op::Tick, 2));
    expected.insert(expected.end(), GetParam().after_box.begin(), GetParam().after_box.end());
    EXPECT_EQ(sim.log.Since(box), expected) << sim.log.Dump();
}

// The program ends inside the first tick, so the placement, the foreground query and the level
// test that could follow the request must be absent from the whole log.
TEST_P(FatalRequest, RestOfTheTickNeverRuns) {
    Fail();
    EXPECT_EQ(sim.log.Count(Op::Place), 0u);
    EXPECT_EQ(sim.log.Count(kForeground), 0u);
    EXPECT_EQ(sim.log.Count(kTestLevel), 0u);
    // Two ticks began but just one was an outer one: the second ran nested inside the first while
    // the message box was open, hence the nesting of 2.
    EXPECT_EQ(sim.app.ticks(), 2);
    EXPECT_EQ(sim.app.outer_ticks(), 1);
    EXPECT_EQ(sim.app.max_nesting(), 2);
    // Nothing may be called once the program has ended.
    EXPECT_THAT(sim.log.AfterEnd(), IsEmpty());
}

// Whatever stage failed, the end must leave the system as it was: no object alive, the desktop
// mode, and the display no longer kept on.
TEST_P(FatalRequest, LeavesNoObjectAndTheDesktopMode) {
    Fail();
    EXPECT_EQ(form.FDD7, nullptr);
    EXPECT_EQ(sim.display.alive(), 0);
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
    EXPECT_FALSE(sim.power.display_kept_on());
}

// The endings grow with the progress made before the failure. A failed creation leaves nothing to
// release; a refused level leaves an object, released after the form's destruction; a refused mode
// comes after the exclusive level, and there keeping the display on is switched off as well.
INSTANTIATE_TEST_SUITE_P(Display, FatalRequest,
                         ::testing::Values(FatalCase{.name = "CreationFails",
                                                     .create = kDdErrNoDirectDrawHw,
                                                     .after_box = {kHalt, kFormDestroy}},
                                           FatalCase{.name = "ExclusiveRefused",
                                                     .exclusive = kDdErrExclusiveModeAlreadySet,
                                                     .after_box = {kHalt, kFormDestroy, kRelease}},
                                           FatalCase{.name = "ModeRefused",
                                                     .mode = kDdErrInvalidMode,
                                                     .after_box = {kHalt, kFormDestroy, kRelease,
                                                                   kDisplayOff}}),
                         CaseName{});

// One row: the call that answers with a positive value, and the flag expected after the tick.
struct NotFatalCase {
    const char* name;
    HResult create = kDdOk;
    HResult exclusive = kDdOk;
    HResult mode = kDdOk;
    // True in the Mode row alone, since the flag is set once the exclusive level is granted and
    // the other two rows stop before that.
    bool fullscreen_on = false;
};

// The counterpart of FatalRequest: the same three calls and the same signal, but with answers that
// are not negative.
class PositiveResult : public FormTest, public ::testing::WithParamInterface<NotFatalCase> {};

// InitDirectDraw stops early at a positive answer, yet the request goes on: no message box, no end
// of the program, and the game window is still placed fullscreen.
TEST_P(PositiveResult, IsNoFailure) {
    const NotFatalCase& c = GetParam();
    sim.display.Script(DdCall::Create, c.create);
    sim.display.Script(DdCall::Exclusive, c.exclusive);
    sim.display.Script(DdCall::Mode, c.mode);
    desk.Signal(1, 0);
    Tick();
    EXPECT_TRUE(sim.app.message_boxes().empty());
    EXPECT_FALSE(sim.app.halted());
    EXPECT_EQ(form.FullscreenOn, c.fullscreen_on);
    // The placement is expected even in the rows where FullscreenOn stays false.
    EXPECT_EQ(sim.log.Find(kFullscreenPlace) != std::string::npos, true) << sim.log.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Display, PositiveResult,
    ::testing::Values(NotFatalCase{.name = "Creation", .create = kSFalse},
                      NotFatalCase{.name = "Exclusive", .exclusive = kSFalse},
                      NotFatalCase{.name = "Mode", .mode = kSFalse, .fullscreen_on = true}),
    CaseName{});

}  // namespace
}  // namespace tolvera::test
