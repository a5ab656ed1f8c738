// Focus following against the real binary: switching away, coming back, the taskbar, and
// the re-placement that the signal's top allows.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/identities.h"
#include "e2e/harness.h"

namespace tolvera::wine {
namespace {

class FocusTest : public EndToEndTest {
protected:
    void GoFullscreen(int top = kForbiddenTop) {
        ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=1," + std::to_wstring(top)));
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    }
};

TEST_F(FocusTest, AnotherProgramInFrontGivesTheDisplayBackAndMinimizesTheGame) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    OtherProgram other;
    ASSERT_TRUE(other.TakeForeground());
    EXPECT_TRUE(WaitForGame(GameState::Hidden));
    EXPECT_TRUE(GameStays(GameState::Hidden, 500)) << "the game came back by itself";
}

TEST_F(FocusTest, TheGameInFrontAgainGetsFullscreenBack) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    OtherProgram other;
    ASSERT_TRUE(other.TakeForeground());
    ASSERT_TRUE(WaitForGame(GameState::Hidden));
    ASSERT_TRUE(game_.TakeForeground());
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen));
}

TEST_F(FocusTest, TheTaskbarInFrontChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    const HWND taskbar = FindWindowW(kTaskbarClass, nullptr);
    if (taskbar == nullptr) {
        GTEST_SKIP() << "this desktop has no taskbar";
    }
    // A switch to another thread's window leaves no foreground window until that thread has
    // taken the activation, and the manager rightly counts no window as another window. The
    // manager is held while the switch settles, so that it sees only the taskbar in front.
    {
        const PausedProcess paused(manager_.Id());
        ASSERT_TRUE(paused.Holds());
        SetForegroundWindow(taskbar);
        if (!WaitUntil([taskbar] { return GetForegroundWindow() == taskbar; }, 2000)) {
            GTEST_SKIP() << "the taskbar does not take the foreground here";
        }
    }
    EXPECT_TRUE(GameStays([&](const GameReading& r) {
        return r.display.width == static_cast<int>(kFullscreenWidth) && !r.minimized &&
               EqualRect(&r.window, &states_.fullscreen_placement());
    })) << "the taskbar in front hid the game";
    EXPECT_EQ(GetForegroundWindow(), taskbar) << "the taskbar did not stay in front";
}

struct ReplacementCase {
    const char* name;
    int top;
    bool put_back;
};

class ReplacementTest : public FocusTest, public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(ReplacementTest, AGameWindowMovedAway) {
    const ReplacementCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(GoFullscreen(c.top));
    ASSERT_TRUE(game_.MoveGame(40, 30));
    if (c.put_back) {
        EXPECT_TRUE(WaitForGame(
            [this](const GameReading& r) {
                return EqualRect(&r.window, &states_.fullscreen_placement()) && r.topmost;
            },
            1000));
    } else {
        EXPECT_TRUE(GameStays(
            [](const GameReading& r) { return r.window.left == 40 && r.window.top == 30; }));
    }
}

const ReplacementCase kReplacementCases[] = {
    {"TopZeroPutsItBack", 0, true},
    {"TopFiveLeavesItMoved", 5, false},
};

INSTANTIATE_TEST_SUITE_P(SignalTop, ReplacementTest, ::testing::ValuesIn(kReplacementCases),
                         CaseName{});

TEST_F(FocusTest, WindowedRequestWhileHiddenWaitsForTheGameToComeBack) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    OtherProgram other;
    ASSERT_TRUE(other.TakeForeground());
    ASSERT_TRUE(WaitForGame(GameState::Hidden));
    ASSERT_TRUE(game_.SetSignal(0, 0));
    EXPECT_TRUE(GameStays(GameState::Hidden, 800)) << "the request was carried out while hidden";
    ASSERT_TRUE(game_.TakeForeground());
    EXPECT_TRUE(WaitForGame(GameState::Windowed));
}

TEST_F(FocusTest, AModeChangedByAnotherProgramIsUndone) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    ASSERT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen));
}

}  // namespace
}  // namespace tolvera::wine
