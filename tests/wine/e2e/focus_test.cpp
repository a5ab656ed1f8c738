// Focus following against the real binary: switching away, coming back, the taskbar, and
// the re-placement that the signal's top allows.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/identities.h"
#include "support/harness.h"

namespace tolvera::wine {
namespace {

// A return, a windowed request made while the game was hidden and a renewal of the mode each
// come within a second of what calls for them (kWithinASecond), whichever Direct3D renderer
// Wine has.
using FocusTest = EndToEndTest;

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
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond));
}

// Under Wine a tick's SetForegroundWindow wins against a program taking the foreground, so a
// manager that re-placed the game in every tick kept some switches away from taking effect.
TEST_F(FocusTest, EverySwitchAwayTakesEffectWhileReplacementIsAllowed) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen(0));
    constexpr int kSwitches = 12;
    for (int i = 0; i < kSwitches; ++i) {
        SCOPED_TRACE(i);
        // A fresh window each time: under Wine one that sat behind the topmost game does not
        // always get the foreground back.
        OtherProgram other;
        ASSERT_TRUE(other.TakeForeground());
        ASSERT_TRUE(WaitForGame(GameState::Hidden));
        ASSERT_EQ(GetForegroundWindow(), other.get()) << "the game took the foreground back";
        ASSERT_TRUE(game_.TakeForeground());
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond));
    }
}

// Wine's DirectDraw gives the game window a popup style at the exclusive level; however the
// game comes back, a windowed request leaves it with the frame and caption it had before.
// On Windows minimizing the window in front hands the foreground to the next window; Wine leaves
// it on the minimized game, so the test hands it on itself.
enum class Away { AnotherProgram, MinimizedByThePlayer };
enum class Back { RestoredFirst, ForegroundOnly };

struct FrameCase {
    const char* name;
    Away away;
    Back back;
};

class FrameTest : public FocusTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, AWindowedRequestAfterASwitchAwayAndBackKeepsTheFrame) {
    const FrameCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=0," + std::to_wstring(kForbiddenTop)));
    const std::optional<GameReading> before = game_.Read();
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(game_.SetSignal(1, kForbiddenTop));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));

    if (c.away == Away::MinimizedByThePlayer) {
        ShowWindow(game_.Game(), SW_MINIMIZE);
    }
    const OtherProgram other;
    ASSERT_TRUE(other.TakeForeground());
    ASSERT_TRUE(WaitForGame(GameState::Hidden));
    if (c.back == Back::RestoredFirst) {
        ShowWindow(game_.Game(), SW_RESTORE);
    }
    ASSERT_TRUE(game_.TakeForeground());
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond));

    ASSERT_TRUE(game_.SetSignal(0, kForbiddenTop));
    ASSERT_TRUE(WaitForGame(GameState::Windowed));
    EXPECT_TRUE(WaitForGame(
        [&](const GameReading& r) {
            return r.style == before->style && r.ex_style == before->ex_style;
        },
        kWithinASecond))
        << "the style was " << std::hex << before->style << " " << before->ex_style;
}

const FrameCase kFrameCases[] = {
    {"RestoredBeforeItTakesTheForeground", Away::AnotherProgram, Back::RestoredFirst},
    {"TakesTheForegroundWhileMinimized", Away::AnotherProgram, Back::ForegroundOnly},
    {"MinimizedByThePlayer", Away::MinimizedByThePlayer, Back::ForegroundOnly},
};

INSTANTIATE_TEST_SUITE_P(FocusTest, FrameTest, ::testing::ValuesIn(kFrameCases), CaseName{});

TEST_F(FocusTest, TheTaskbarInFrontChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    const std::optional<testing::AssertionResult> kept = TaskbarInFrontKeepsTheGame();
    if (!kept) {
        GTEST_SKIP() << "this desktop has no taskbar that takes the foreground";
    }
    EXPECT_TRUE(*kept);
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
        EXPECT_TRUE(WaitForGame(GameState::Fullscreen, 1000));
        EXPECT_TRUE(GameStays(GameState::Fullscreen));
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
    EXPECT_TRUE(WaitForGame(GameState::Windowed, kWithinASecond));
}

TEST_F(FocusTest, AModeChangedByAnotherProgramIsUndone) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    ASSERT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond));
}

}  // namespace
}  // namespace tolvera::wine
