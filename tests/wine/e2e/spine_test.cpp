// The manager's start, its two requests and its end, against the real binary.
#include <gtest/gtest.h>

#include "core/identities.h"
#include "support/harness.h"

namespace tolvera::wine {
namespace {

using StartupTest = EndToEndTest;

// The lambda samples for a window on each poll and latches the result, so a window that shows up
// and goes again before the process ends still fails the test if a poll saw it.
TEST_F(StartupTest, WithoutTheGameEndsAtOnceWithoutAWindow) {
    ChildProcess manager = StartManager();
    ASSERT_TRUE(manager);
    bool window_seen = false;
    const bool ended = WaitUntil(
        [&] {
            window_seen = window_seen || MainFormOf(manager) != nullptr;
            return !manager.Running();
        },
        Bound(kStartTimeoutMs));
    ASSERT_TRUE(ended) << "the manager waits without a game";
    // The process has already ended here, so a zero timeout is enough to collect its exit code.
    EXPECT_EQ(manager.WaitForExit(0), 0u);
    EXPECT_FALSE(window_seen);
}

TEST_F(StartupTest, SecondManagerEndsAtOnceAndLeavesTheFirstAlone) {
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager());
    // Kept as the first manager's identity: after the second has ended, the same handle must still
    // be its form, alive and hidden.
    const HWND first_form = MainFormOf(manager_);
    EXPECT_FALSE(IsWindowVisible(first_form));

    ChildProcess second = StartManager();
    ASSERT_TRUE(second);
    bool second_window_seen = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            second_window_seen = second_window_seen || MainFormOf(second) != nullptr;
            return !second.Running();
        },
        Bound(kStartTimeoutMs)));
    EXPECT_EQ(second.WaitForExit(0), 0u);
    EXPECT_FALSE(second_window_seen);

    EXPECT_TRUE(manager_.Running());
    EXPECT_EQ(MainFormOf(manager_), first_form);
    EXPECT_TRUE(IsWindow(first_form));
    EXPECT_FALSE(IsWindowVisible(first_form));
    // A running process with a window could still have stopped working, so a real request is sent
    // to show that the first manager still acts.
    ASSERT_TRUE(game_.SetSignal(1, 0));
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen)) << "the first manager no longer acts";
}

using RequestTest = EndToEndTest;

// The signal's left is the request: 1 asks for fullscreen, 0 for windowed. It starts at 0 here, so
// the change to 1 comes while the manager is running.
TEST_F(RequestTest, FullscreenThenWindowed) {
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=0,0"));
    ASSERT_TRUE(game_.SetSignal(1, 0));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    EXPECT_EQ(Last().display.screen_cx, static_cast<int>(kFullscreenWidth));
    EXPECT_EQ(Last().display.screen_cy, static_cast<int>(kFullscreenHeight));
    // Read from the test's own process, to show that the mode holds for the whole display and not
    // just in the game's view of it.
    EXPECT_TRUE(GameStates::IsFullscreenMode(ReadDisplay()))
        << "another process reads another mode";

    ASSERT_TRUE(game_.SetSignal(0, 0));
    ASSERT_TRUE(WaitForGame(GameState::Windowed));
    EXPECT_EQ(Width(Last().client), kClientWidth);
    EXPECT_EQ(Height(Last().client), kClientHeight);
    EXPECT_FALSE(Last().topmost) << "a windowed game must not stay above every other window";
    EXPECT_TRUE(manager_.Running());
}

// No SetSignal follows the start, so the manager has to act on the level it finds; one that waited
// for a change would leave the game windowed.
TEST_F(RequestTest, SignalAlreadyAtOneWhenTheManagerStarts) {
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=1,0"));
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen));
}

TEST_F(RequestTest, RepeatedRequestsAreLevelsNotEvents) {
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=1,0"));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    // Back and forth twice: each new level is acted on once more.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(game_.SetSignal(0, 0));
        ASSERT_TRUE(WaitForGame(GameState::Windowed));
        ASSERT_TRUE(game_.SetSignal(1, 0));
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    }
}

struct NoRequestCase {
    const char* name;
    const wchar_t* standin_arguments;
    int left;  // the signal's left set after start; 0 leaves it as started
};

class NoRequestTest : public EndToEndTest, public ::testing::WithParamInterface<NoRequestCase> {};

TEST_P(NoRequestTest, NothingHappens) {
    const NoRequestCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(c.standin_arguments));
    // The baseline is read after the manager has started and before the signal moves, so the
    // comparison below covers what follows the odd value.
    const std::optional<GameReading> before = game_.Read();
    ASSERT_TRUE(before.has_value());
    if (c.left != 0) {
        ASSERT_TRUE(game_.SetSignal(c.left, 0));
    }
    EXPECT_TRUE(GameStays([&](const GameReading& r) {
        return IsDesktopMode(r.display) && EqualRect(&r.window, &before->window) &&
               r.topmost == before->topmost;
    }));
    EXPECT_TRUE(manager_.Running());
}

// 2 and -1 are neither of the two request levels. In the last case the arguments carry a
// fullscreen request, but without a signal window it must have no effect; its left of 0 makes the
// test send nothing more.
const NoRequestCase kNoRequestCases[] = {
    {"LeftTwo", L"--signal=0,0", 2},
    {"LeftMinusOne", L"--signal=0,0", -1},
    {"NoSignalWindow", L"--no-signal --signal=1,0", 0},
};

INSTANTIATE_TEST_SUITE_P(Signals, NoRequestTest, ::testing::ValuesIn(kNoRequestCases), CaseName{});

TEST_F(RequestTest, UnlinkedManagerOutlivesTheGame) {
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--no-signal"));
    ASSERT_TRUE(game_.Close());
    // Waiting for the game's exit first makes the quiet span begin when the game is really gone.
    ASSERT_TRUE(game_.Process().WaitForExit(Bound(kActTimeoutMs)).has_value());
    EXPECT_TRUE(HoldsFor([this] { return manager_.Running(); }, kQuietSpanMs))
        << "the manager ended with a game it never linked to";
}

struct EndingCase {
    const char* name;
    Ending ending;
};

class EndingTest : public EndToEndTest, public ::testing::WithParamInterface<EndingCase> {};

// Starting from fullscreen gives the last check its meaning: the display is in the game's mode
// when the ending begins, so finding the desktop mode afterwards shows that it was given back.
TEST_P(EndingTest, FromFullscreenEndsWithCodeZeroAndGivesTheDisplayBack) {
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=1,0"));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    ASSERT_NO_FATAL_FAILURE(End(GetParam().ending, MainFormOf(manager_)));
    // An empty result means the wait timed out, which is reported apart from a wrong exit code.
    const std::optional<DWORD> code = manager_.WaitForExit(Bound(kActTimeoutMs));
    ASSERT_TRUE(code.has_value()) << "the manager is still running";
    EXPECT_EQ(*code, 0u);
    EXPECT_TRUE(DisplayIsDesktop());
}

const EndingCase kEndingCases[] = {
    {"GameCloses", Ending::GameCloses},
    {"GameKilled", Ending::GameKilled},
    {"CloseRequest", Ending::CloseRequest},
    {"LogOff", Ending::LogOff},
};

INSTANTIATE_TEST_SUITE_P(Endings, EndingTest, ::testing::ValuesIn(kEndingCases), CaseName{});

}  // namespace
}  // namespace tolvera::wine
