// DirectDraw faults that the manager must ride out rather than end on: a windowed request
// whose object cannot be created, a mode that only a new object can cure, and a level that
// stays lost while the game goes. (The fatal path is FakeDdrawTest's Failures table.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/identities.h"
#include "reliability/reliability.h"

namespace tolvera::wine {
namespace {

using FaultTest = ReliabilityTest;

struct RetryCase {
    const char* name;
    // Failed creations before they work again. A failing windowed request leaves the manager
    // fullscreen with the game in front of a screen that is not 800 wide, so the same tick
    // also tries to restore fullscreen, the first time at once and then no more than twice a
    // second: after one failure creation comes back in that restore, after more in a later
    // windowed attempt.
    LONG failures;
    bool back_in_restore;
};

class CreationRetryTest : public FaultTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(CreationRetryTest, WindowedRequestIsRetriedUntilAnObjectExists) {
    const RetryCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    const LONG creates_before = control_->creates;
    const LONG exclusive_before = control_->exclusive_levels;
    control_->create_count = c.failures;
    control_->create_result = DDERR_NODIRECTDRAWHW;
    ASSERT_TRUE(game_.SetSignal(0, kForbiddenTop));

    ASSERT_TRUE(WaitUntil([&] { return control_->create_count == 0; }, Bound(kActTimeoutMs)))
        << "creation was tried " << control_->creates - creates_before << " times; "
        << control_.Counters();
    // While the attempts fail the game window flips between both placements in every tick,
    // so the windowed one counts only once a normal-level object exists.
    ASSERT_TRUE(WaitUntil([&] { return control_->normal_levels > 0; }, Bound(kActTimeoutMs)))
        << control_.Counters();
    ASSERT_TRUE(WaitForGame(GameState::Windowed))
        << control_.Counters() << "; " << ManagerResponds(MainFormOf(manager_));
    EXPECT_EQ(Last().window.left, kWindowedX);
    EXPECT_EQ(Last().window.top, kWindowedY);
    if (c.back_in_restore) {
        EXPECT_GT(control_->exclusive_levels, exclusive_before) << control_.Counters();
    }
    // Once an object exists the request is done: no more attempts.
    const LONG settled = control_->creates;
    EXPECT_TRUE(GameStays(GameState::Windowed, 500))
        << control_.Counters() << "; " << ManagerResponds(MainFormOf(manager_));
    EXPECT_EQ(control_->creates, settled);
    EXPECT_EQ(control_->objects_alive, 1);
    std::printf("%ld failed creations, then: %s\n", c.failures, control_.Counters().c_str());

    ASSERT_TRUE(game_.Close());
    EXPECT_EQ(manager_.WaitForExit(Bound(kActTimeoutMs)), 0u);
    EXPECT_EQ(control_->objects_alive, 0);
    EXPECT_TRUE(DisplayIsDesktop());
}

const RetryCase kRetryCases[] = {
    {"BackInAWindowedAttempt", 20, false},
    {"BackInARestoreAttempt", 1, true},
};

INSTANTIATE_TEST_SUITE_P(Retries, CreationRetryTest, ::testing::ValuesIn(kRetryCases), CaseName{});

TEST_F(FaultTest, WrongModeIsNotWaitedOutAndAChangedModeIsRebuilt) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    const LONG creates_before = control_->creates;
    control_->test_level_count = kEveryCall;
    control_->test_level_result = DDERR_WRONGMODE;
    const LONG tests_before = control_->tests;
    ASSERT_TRUE(
        WaitUntil([&] { return control_->tests > tests_before + 10; }, Bound(kActTimeoutMs)));
    // A wrong mode is renewed whatever the screen's width, one object at a time; once the level
    // tests well again the game settles in its fullscreen placement.
    ASSERT_TRUE(WaitUntil([&] { return control_->creates > creates_before; }, Bound(kActTimeoutMs)))
        << "a wrong mode at 800 wide was never renewed; " << control_.Counters();
    EXPECT_LE(control_->objects_alive, 1);
    control_->test_level_result = DD_OK;
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen)) << control_.Counters();
    EXPECT_EQ(control_->objects_alive, 1);
    const LONG exclusive_before = control_->exclusive_levels;

    // Another program takes the mode away; a manager stuck waiting for the level would never
    // get to the decision that rebuilds.
    control_->test_level_result = DDERR_WRONGMODE;
    ASSERT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    ASSERT_TRUE(WaitUntil([&] { return control_->exclusive_levels > exclusive_before; },
                          Bound(kActTimeoutMs)))
        << "no new exclusive object after the mode change";
    control_->test_level_result = DD_OK;
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen));
    EXPECT_EQ(control_->objects_alive, 1);

    ASSERT_TRUE(game_.SetSignal(0, kForbiddenTop));
    EXPECT_TRUE(WaitForGame(GameState::Windowed));
    ASSERT_TRUE(game_.Close());
    EXPECT_EQ(manager_.WaitForExit(Bound(kActTimeoutMs)), 0u);
    EXPECT_TRUE(DisplayIsDesktop());
}

// The mode refused after its first success: a renewal after another program's mode change, or
// the game's return, cannot bring 800 x 600 back. The manager tries again at most twice a
// second, each try a new exclusive object, and has the game back in fullscreen within a
// second of the mode being allowed again.
struct StormCase {
    const char* name;
    bool from_hidden;
};

class StormTest : public FaultTest, public ::testing::WithParamInterface<StormCase> {};

TEST_P(StormTest, ARefusedModeIsRetriedAtMostTwiceASecond) {
    const StormCase& c = GetParam();
    if (c.from_hidden) {
        ASSERT_NO_FATAL_FAILURE(GoHidden());
    } else {
        ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    }
    const LONG modes_before = control_->display_modes;
    control_->display_mode_result = DDERR_INVALIDMODE;
    if (c.from_hidden) {
        ASSERT_TRUE(game_.TakeForeground());
    } else {
        ASSERT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    }
    ASSERT_TRUE(
        WaitUntil([&] { return control_->display_modes > modes_before; }, Bound(kActTimeoutMs)))
        << "the manager did not try the mode again; " << control_.Counters();
    const LONG creates_before = control_->creates;
    // The spacing is the manager's own, in real time, whatever the run's pace: no more than
    // one rebuild every 500 ms over the watch, and the manager keeps trying.
    const DWORD watch_ms = Bound(3000);
    PumpMessages(watch_ms);
    const LONG rebuilds = control_->creates - creates_before;
    EXPECT_LE(rebuilds, static_cast<LONG>(watch_ms / 500 + 1)) << control_.Counters();
    EXPECT_GE(rebuilds, 3) << control_.Counters();
    // None while a rebuild has released the old object and is making the next.
    EXPECT_LE(control_->objects_alive, 1);

    control_->display_mode_result = DD_OK;
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen, 1000)) << control_.Counters();
    ASSERT_TRUE(game_.Close());
    EXPECT_EQ(manager_.WaitForExit(Bound(kActTimeoutMs)), 0u);
    EXPECT_TRUE(DisplayIsDesktop());
}

const StormCase kStormCases[] = {
    {"RenewalAfterAnotherProgramsModeChange", false},
    {"ReturnOfTheGame", true},
};

INSTANTIATE_TEST_SUITE_P(Storm, StormTest, ::testing::ValuesIn(kStormCases), CaseName{});

struct LostLevelCase {
    const char* name;
    bool hidden;
};

class LostLevelTest : public ReliabilityTest,
                      public ::testing::WithParamInterface<LostLevelCase> {};

// The level is lost for 10 s and the game closes 3 s into it: the manager ends then, with the
// level still lost, rather than when it comes back.
TEST_P(LostLevelTest, TheGameClosingEndsTheManagerBeforeTheLevelReturns) {
    constexpr ULONGLONG kLostSpanMs = 10000;
    constexpr ULONGLONG kCloseAfterMs = 3000;
    if (GetParam().hidden) {
        ASSERT_NO_FATAL_FAILURE(GoHidden());
    } else {
        ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    }
    control_->test_level_count = kEveryCall;
    control_->test_level_result = DDERR_NOEXCLUSIVEMODE;
    const ULONGLONG lost_at = GetTickCount64();
    const LONG tests_before = control_->tests;
    ASSERT_TRUE(WaitUntil([&] { return control_->tests > tests_before + 5; }, Bound(kActTimeoutMs)))
        << "the manager does not test the level";

    EXPECT_TRUE(HoldsFor([this] { return manager_.Running(); },
                         static_cast<DWORD>(kCloseAfterMs - (GetTickCount64() - lost_at))));
    const ULONGLONG closed_at = GetTickCount64();
    ASSERT_TRUE(game_.Close());
    const std::optional<DWORD> code = manager_.WaitForExit(Bound(kActTimeoutMs));
    const ULONGLONG ended_at = GetTickCount64();
    const ULONGLONG ended_after = ended_at - lost_at;
    ASSERT_TRUE(code.has_value()) << "the manager waits on after the game has gone";
    EXPECT_EQ(*code, 0u);
    EXPECT_LT(ended_after, Bound(kLostSpanMs))
        << "the manager ended only after the level came back";
    EXPECT_EQ(control_->objects_alive, 0) << "the last object was not released";
    EXPECT_TRUE(DisplayIsDesktop());
    std::printf("level lost for %llu ms; the manager ended %llu ms after the game closed\n",
                ended_after, ended_at - closed_at);
}

const LostLevelCase kLostLevelCases[] = {
    {"Fullscreen", false},
    {"Hidden", true},
};

INSTANTIATE_TEST_SUITE_P(LostLevel, LostLevelTest, ::testing::ValuesIn(kLostLevelCases),
                         CaseName{});

}  // namespace
}  // namespace tolvera::wine
