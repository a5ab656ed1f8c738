// The simulated desktop itself: the tests above rely on it behaving like the platform.
#include "desk.h"

namespace tolvera::test {
namespace {

constexpr bool kTimerOff = false;

// Works on a bare simulation with no manager running, so only the test's own calls move windows or
// time.
class SimDesktop : public ::testing::Test {
protected:
    // A new window goes in front of the others in its band, so the order of the Add calls sets the
    // stacking that the tests start from. The window is visible and belongs to process 1.
    WindowHandle Add(const char* label, const wchar_t* cls, const wchar_t* title,
                     bool topmost = false) {
        return sim.windows.AddWindow({label, cls, title, 1, {}, true, topmost});
    }

    Sim sim;
};

// The whole title has to match: L"on" does not find L"one". A null title leaves the class and the
// stacking order to decide.
TEST_F(SimDesktop, FindTopLevelTakesTheFrontmostMatchAndANullTitleMatchesAny) {
    const WindowHandle back = Add("back", L"C", L"one");
    const WindowHandle front = Add("front", L"C", L"two");
    EXPECT_EQ(sim.windows.FindTopLevel(L"C", nullptr), front);
    EXPECT_EQ(sim.windows.FindTopLevel(L"C", L"one"), back);
    EXPECT_EQ(sim.windows.FindTopLevel(L"C", L"on"), kNoWindow);
    EXPECT_EQ(sim.windows.FindTopLevel(L"D", nullptr), kNoWindow);
}

TEST_F(SimDesktop, FindChildSearchesTopLevelsAfterOrDirectChildren) {
    const WindowHandle back = Add("back", L"Button", L"");
    const WindowHandle parent = Add("parent", L"P", L"");
    const WindowHandle front = Add("front", L"Button", L"");
    const WindowHandle child = sim.windows.AddChild(parent, {"child", L"Button", L"", 1, {}});
    const WindowHandle grandchild =
        sim.windows.AddChild(child, {"grandchild", L"Button", L"x", 1, {}});
    // Without a parent the search runs over top-level windows from the front, and the second
    // argument makes it resume behind that window: first front, then back, then nothing.
    EXPECT_EQ(sim.windows.FindChild(kNoWindow, kNoWindow, L"Button", nullptr), front);
    EXPECT_EQ(sim.windows.FindChild(kNoWindow, front, L"Button", nullptr), back);
    EXPECT_EQ(sim.windows.FindChild(kNoWindow, back, L"Button", nullptr), kNoWindow);
    EXPECT_EQ(sim.windows.FindChild(parent, kNoWindow, L"Button", nullptr), child);
    // The button titled L"x" is a grandchild of this parent, and the search goes one level deep
    // only. Asking the child itself finds it.
    EXPECT_EQ(sim.windows.FindChild(parent, kNoWindow, L"Button", L"x"), kNoWindow);
    EXPECT_EQ(sim.windows.FindChild(child, kNoWindow, L"Button", L"x"), grandchild);
}

// Topmost windows form a band above the ordinary ones. Top raises a window within its own band,
// while TopMost and NoTopMost move it between the two.
TEST_F(SimDesktop, PlacementBands) {
    const WindowHandle shell = Add("shell", L"S", L"", true);
    const WindowHandle other = Add("other", L"O", L"");
    const WindowHandle game = Add("game", L"G", L"");
    // Comes to the front of the ordinary band, above the game but still below the topmost shell.
    sim.windows.Place(other, ZOrder::Top, 0, 0, 1, 1);
    EXPECT_TRUE(sim.windows.IsAbove(shell, other));
    EXPECT_TRUE(sim.windows.IsAbove(other, game));
    sim.windows.Place(game, ZOrder::TopMost, 0, 0, 1, 1);
    EXPECT_EQ(sim.windows.Stacking().front(), game);
    sim.windows.Place(game, ZOrder::Top, 0, 0, 1, 1);  // stays in the topmost band
    EXPECT_TRUE(sim.windows.Get(game).traits.topmost);
    EXPECT_TRUE(sim.windows.IsAbove(game, shell));
    // Lands at the front of the ordinary band, not at its bottom. The numbers are position and
    // size, so the right edge is 5 + 7 = 12 and the bottom 6 + 8 = 14.
    sim.windows.Place(game, ZOrder::NoTopMost, 5, 6, 7, 8);
    EXPECT_FALSE(sim.windows.Get(game).traits.topmost);
    EXPECT_TRUE(sim.windows.IsAbove(shell, game));
    EXPECT_TRUE(sim.windows.IsAbove(game, other));
    EXPECT_EQ(sim.windows.Get(game).traits.rect, (Rect{5, 6, 12, 14}));
}

// The client area is what GetWindowInfo reports: inside the frame that the window has now.
TEST_F(SimDesktop, TheClientAreaLiesInsideTheFrameTheWindowHasNow) {
    const WindowHandle w = Add("w", L"C", L"");
    // With frame 3 and caption 18 the client area runs from (10 + 3, 20 + 3 + 18) = (13, 41) to
    // (816 - 3, 644 - 3) = (813, 641).
    sim.windows.Place(w, ZOrder::Top, 10, 20, 806, 624);
    WindowInfo info;
    ASSERT_TRUE(sim.windows.Info(w, info));
    EXPECT_EQ(info.window, (Rect{10, 20, 816, 644}));
    EXPECT_EQ(info.client, (Rect{13, 41, 813, 641}));  // frame 3, caption 18
    // The taller caption pushes only the client's top down, to 20 + 3 + 30 = 53; the window itself
    // stays put.
    sim.windows.SetMetric(SystemMetric::CyCaption, 30);
    EXPECT_EQ(sim.windows.ClientRect(w), (Rect{13, 53, 813, 641}));
    sim.windows.Edit(w).traits.frame = WindowFrame::None;
    EXPECT_EQ(sim.windows.ClientRect(w), (Rect{10, 20, 816, 644}));
    sim.windows.Edit(w).traits.frame = WindowFrame::Own;
    // A frame of the window's own ignores the metrics and gives each side its inset: 10 + 8 = 18,
    // 20 + 31 = 51, 816 - 8 = 808 and 644 - 8 = 636.
    sim.windows.Edit(w).traits.own_frame = Rect{8, 31, 8, 8};
    EXPECT_EQ(sim.windows.ClientRect(w), (Rect{18, 51, 808, 636}));
    sim.windows.Show(w, ShowCommand::Minimize);
    ASSERT_TRUE(sim.windows.Info(w, info));
    EXPECT_EQ(info.window, kIconRect);
    EXPECT_EQ(info.style & kWsMinimize, kWsMinimize);
}

TEST_F(SimDesktop, AWindowTakesNoMoreThanItsMaximumTrackingSize) {
    const WindowHandle w = Add("w", L"C", L"");
    sim.windows.Edit(w).traits.max_track = Extent{812, 612};
    // The width of 806 fits under 812, but the height of 624 is cut to 612, so the bottom is -21 +
    // 612 = 591. Less the frame of 3, the client area ends at 588, short of a 600-line screen.
    sim.windows.Place(w, ZOrder::Top, -3, -21, 806, 624);
    EXPECT_EQ(sim.windows.Get(w).traits.rect, (Rect{-3, -21, 803, 591}));
    EXPECT_EQ(sim.windows.ClientRect(w), (Rect{0, 0, 800, 588}));
}

// What the manager's placement meets when the player minimized or maximized the game first.
TEST_F(SimDesktop, ARestoreTakesAWindowBackToWhereItWasBefore) {
    const WindowHandle w = Add("w", L"C", L"");
    sim.windows.Place(w, ZOrder::Top, 100, 100, 806, 624);
    // While the window is minimized a placement does not touch the rectangle it will be restored
    // to, so the restore brings back (100, 100). A placement that is to last must come after the
    // restore.
    sim.windows.Show(w, ShowCommand::Minimize);
    sim.windows.Place(w, ZOrder::Top, -3, -21, 806, 624);  // moves only the icon
    sim.windows.Show(w, ShowCommand::Restore);
    EXPECT_EQ(sim.windows.Get(w).traits.rect, (Rect{100, 100, 906, 724}));

    sim.windows.Maximize(w);
    EXPECT_EQ(sim.windows.ClientRect(w), (Rect{0, 0, 1280, 1024}));
    // Minimizing remembers the maximized state, so it takes two restores to reach the normal
    // rectangle: the first to maximized, the second to (100, 100).
    sim.windows.Show(w, ShowCommand::Minimize);
    sim.windows.Show(w, ShowCommand::Restore);  // back to maximized
    EXPECT_TRUE(sim.windows.Get(w).maximized);
    sim.windows.Show(w, ShowCommand::Restore);
    EXPECT_FALSE(sim.windows.Get(w).maximized);
    EXPECT_EQ(sim.windows.Get(w).traits.rect, (Rect{100, 100, 906, 724}));
}

TEST_F(SimDesktop, LikeWinesTheExclusiveLevelTakesTheFrameUntilTheRelease) {
    const WindowHandle w = Add("w", L"C", L"");
    sim.windows.Place(w, ZOrder::Top, 100, 100, 806, 624);
    sim.display.BehaveAs(DirectDrawOf::Wine);
    std::unique_ptr<DisplayObject> object;
    ASSERT_EQ(sim.display.Create(object), kDdOk);
    // The exclusive level has to come before the mode, which is refused without it.
    ASSERT_EQ(object->SetCooperativeLevel(w, kDdsclFullscreen | kDdsclExclusive), kDdOk);
    ASSERT_EQ(object->SetDisplayMode(800, 600, 32, 60, 0), kDdOk);
    // A reference, so the checks after the release read the window as it then is.
    const SimWindow& window = sim.windows.Get(w);
    EXPECT_EQ(window.traits.frame, WindowFrame::None);
    EXPECT_TRUE(window.traits.topmost);
    EXPECT_EQ(sim.windows.ClientRect(w), (Rect{0, 0, 800, 600}));
    // Releasing the object gives the frame back but keeps the outer rectangle, so the client area
    // is then smaller than 800 x 600 until someone places the window again.
    object.reset();
    EXPECT_EQ(window.traits.frame, WindowFrame::Caption);
    EXPECT_EQ(window.traits.rect, (Rect{0, 0, 800, 600})) << "the release moves nothing";
}

TEST_F(SimDesktop, LikeWinesTheReleaseLeavesAFrameThatTheGameChanged) {
    const WindowHandle w = Add("w", L"C", L"");
    sim.display.BehaveAs(DirectDrawOf::Wine);
    std::unique_ptr<DisplayObject> object;
    ASSERT_EQ(sim.display.Create(object), kDdOk);
    ASSERT_EQ(object->SetCooperativeLevel(w, kDdsclFullscreen | kDdsclExclusive), kDdOk);
    // The game changes its frame while the level is held; the release may not overwrite that with
    // the caption frame it had before.
    sim.windows.Edit(w).traits.frame = WindowFrame::Own;
    object.reset();
    EXPECT_EQ(sim.windows.Get(w).traits.frame, WindowFrame::Own);
}

TEST_F(SimDesktop, MinimizingOrDestroyingTheForegroundWindowActivatesTheNext) {
    const WindowHandle other = Add("other", L"O", L"");
    const WindowHandle game = Add("game", L"G", L"");
    sim.windows.SetForegroundWindow(game);
    sim.windows.Show(game, ShowCommand::Minimize);
    EXPECT_EQ(sim.windows.foreground(), other);
    // The game is still minimized and so no candidate for activation, which leaves no foreground
    // window at all.
    sim.windows.Remove(other);
    EXPECT_EQ(sim.windows.foreground(), kNoWindow);
}

// The game belongs to another process, so Activate has no effect on it and the active window stays
// none.
TEST_F(SimDesktop, ActivationOnlyWorksOnTheManagerOwnWindows) {
    const WindowHandle game = Add("game", L"G", L"");
    sim.windows.Activate(game);
    EXPECT_EQ(sim.windows.ActiveWindow(), kNoWindow);
}

TEST_F(SimDesktop, OneExclusiveObjectAtATimeAndItsReleaseRestoresTheMode) {
    const WindowHandle game = Add("game", L"G", L"");
    std::unique_ptr<DisplayObject> first;
    std::unique_ptr<DisplayObject> second;
    ASSERT_EQ(sim.display.Create(first), kDdOk);
    ASSERT_EQ(sim.display.Create(second), kDdOk);
    // Without the exclusive level an object may not change the display mode.
    EXPECT_EQ(first->SetDisplayMode(800, 600, 32, 60, 0), kDdErrNoExclusiveMode);
    EXPECT_EQ(first->SetCooperativeLevel(game, 0x11), kDdOk);
    EXPECT_EQ(second->SetCooperativeLevel(game, 0x11), kDdErrExclusiveModeAlreadySet);
    EXPECT_EQ(first->SetDisplayMode(800, 600, 32, 60, 0), kDdOk);
    EXPECT_EQ(sim.windows.Metric(SystemMetric::CxScreen), 800);
    // This object never got the exclusive level, so its release leaves the mode alone; only the
    // holder's release brings the desktop mode back.
    second.reset();
    EXPECT_EQ(sim.windows.Metric(SystemMetric::CxScreen), 800);
    first.reset();
    EXPECT_EQ(sim.windows.Metric(SystemMetric::CxScreen), kDesktopMode.width);
    EXPECT_EQ(sim.display.alive(), 0);
    EXPECT_EQ(sim.display.created(), 2);
}

TEST_F(SimDesktop, ScriptedLossLastsForItsTests) {
    std::unique_ptr<DisplayObject> object;
    sim.display.Create(object);
    // The 2 counts calls of TestCooperativeLevel, not time: two report the loss and the third
    // succeeds.
    sim.display.LoseLevel(kDdErrNoExclusiveMode, 2);
    EXPECT_EQ(object->TestCooperativeLevel(), kDdErrNoExclusiveMode);
    EXPECT_EQ(object->TestCooperativeLevel(), kDdErrNoExclusiveMode);
    EXPECT_EQ(object->TestCooperativeLevel(), kDdOk);
}

// Five timer periods pass in 55 ms, but the missed ones merge into one tick. The second pass finds
// nothing new, as handling messages takes no simulated time.
TEST(SimTimer, ABusyThreadGetsOneTickNotTheMissedOnes) {
    Rig rig;
    rig.sim.app.Busy(std::chrono::milliseconds(55));
    rig.sim.app.ProcessMessages();
    EXPECT_EQ(rig.sim.app.ticks(), 1);
    rig.sim.app.ProcessMessages();
    EXPECT_EQ(rig.sim.app.ticks(), 1);
}

TEST(SimTimer, PostedMessagesAndTheQuitComeBeforeTheTimer) {
    Rig rig;
    // After 20 ms the timer is already due, yet the message posted later is dispatched first. The
    // quit does not appear among the dispatched messages, and the timer message still goes out in
    // the same pass.
    rig.sim.app.Busy(std::chrono::milliseconds(20));
    rig.sim.app.Post(Message{rig.sim.app.main_window(), kWmUser, 0, 0, 0, 0, 0});
    rig.sim.app.Terminate();
    rig.sim.app.ProcessMessages();
    EXPECT_TRUE(rig.sim.app.Terminated());
    ASSERT_EQ(rig.sim.app.dispatched().size(), 2u);
    EXPECT_EQ(rig.sim.app.dispatched()[0].message, kWmUser);
    EXPECT_EQ(rig.sim.app.dispatched()[1].message, kWmTimer);
}

TEST(SimTimer, WaitForMessageStopsAtTheNextTickOrTheTimeout) {
    Rig rig;
    // The wait ends at the 10 ms tick but does not dispatch it, so the next wait returns at once
    // with the clock unmoved. With the timer off nothing is due and the full 50 ms pass, giving
    // 60.
    rig.sim.app.WaitForMessage(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.sim.app.now().count(), 10);
    rig.sim.app.WaitForMessage(std::chrono::milliseconds(50));  // a tick is waiting
    EXPECT_EQ(rig.sim.app.now().count(), 10);
    rig.sim.app.SetTimerEnabled(kTimerOff);
    rig.sim.app.WaitForMessage(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.sim.app.now().count(), 60);
}

TEST(SimTimer, TheTimeLimitEndsAnEndlessRun) {
    Rig rig;
    rig.sim.windows.Remove(rig.desk.signal);
    rig.sim.app.SetTimeLimit(std::chrono::milliseconds(100));
    rig.sim.app.Run();
    EXPECT_TRUE(rig.sim.app.timed_out());
    // Ticks come at 10, 20 and so on up to 100 ms, so the one that falls on the limit itself still
    // counts.
    EXPECT_EQ(rig.sim.app.ticks(), 10);
}

}  // namespace
}  // namespace tolvera::test
