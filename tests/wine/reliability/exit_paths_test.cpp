// Every way the manager's run ends, from the fullscreen game and from the hidden one. The
// fullscreen rows of the first four paths are spine_test.cpp's Endings; these rows add the
// hidden game, where the display is already the desktop's and only the released object shows
// that the end ran in full, and a second manager arriving meanwhile.
#include <gtest/gtest.h>

#include "core/identities.h"
#include "reliability/reliability.h"

namespace tolvera::wine {
namespace {

enum class State { Fullscreen, Hidden };
enum class ExitPath { GameCloses, GameKilled, CloseRequest, LogOff, SecondManager };

struct ExitCase {
    const char* name;
    State state;
    ExitPath path;
};

class ExitPathTest : public ReliabilityTest, public ::testing::WithParamInterface<ExitCase> {
protected:
    GameState InState() const {
        return GetParam().state == State::Hidden ? GameState::Hidden : GameState::Fullscreen;
    }

    // A second manager ends at once; the first is left as it was, and the game's end then
    // ends it.
    void StartSecondManagerThenCloseTheGame() {
        ChildProcess second = StartManager(TestPrograms().fake_manager, control_.Environment());
        ASSERT_TRUE(second);
        bool window_seen = false;
        ASSERT_TRUE(WaitUntil(
            [&] {
                window_seen = window_seen || MainFormOf(second) != nullptr;
                return !second.Running();
            },
            kStartTimeoutMs))
            << "the second manager runs on";
        EXPECT_EQ(second.WaitForExit(0), 0u);
        EXPECT_FALSE(window_seen);
        EXPECT_TRUE(manager_.Running());
        EXPECT_TRUE(GameStays(InState(), 500))
            << "the first manager changed the game when the second came";
        ASSERT_TRUE(game_.Close());
    }
};

TEST_P(ExitPathTest, EndsWithCodeZeroAndLeavesNothingBehind) {
    const ExitCase& c = GetParam();
    if (c.state == State::Hidden) {
        ASSERT_NO_FATAL_FAILURE(GoHidden());
    } else {
        ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    }
    ASSERT_EQ(control_->objects_alive, 1);
    const HWND form = MainFormOf(manager_);
    switch (c.path) {
        case ExitPath::GameCloses:
            ASSERT_TRUE(game_.Close());
            break;
        case ExitPath::GameKilled:
            game_.Process().Kill();
            break;
        case ExitPath::CloseRequest:
            ASSERT_TRUE(PostMessageW(form, WM_CLOSE, 0, 0));
            break;
        case ExitPath::LogOff:
            ASSERT_NO_FATAL_FAILURE(LogOff(form));
            break;
        case ExitPath::SecondManager:
            ASSERT_NO_FATAL_FAILURE(StartSecondManagerThenCloseTheGame());
            break;
    }

    const std::optional<DWORD> code = manager_.WaitForExit(kActTimeoutMs);
    ASSERT_TRUE(code.has_value()) << "the manager is still running";
    EXPECT_EQ(*code, 0u);
    EXPECT_TRUE(DisplayIsDesktop());
    EXPECT_EQ(control_->objects_alive, 0) << "the manager ended without releasing its object";
    EXPECT_EQ(FindWindowW(kMainFormClass, kMainFormTitle), nullptr) << "a manager's window stays";
    const bool game_ends = c.path == ExitPath::GameCloses || c.path == ExitPath::GameKilled ||
                           c.path == ExitPath::SecondManager;
    if (game_ends) {
        EXPECT_TRUE(game_.Process().WaitForExit(kActTimeoutMs).has_value());
    } else {
        EXPECT_TRUE(game_.Process().Running()) << "the manager took the game down with it";
    }
}

const ExitCase kExitCases[] = {
    {"HiddenGameCloses", State::Hidden, ExitPath::GameCloses},
    {"HiddenGameKilled", State::Hidden, ExitPath::GameKilled},
    {"HiddenCloseRequest", State::Hidden, ExitPath::CloseRequest},
    {"HiddenLogOff", State::Hidden, ExitPath::LogOff},
    {"HiddenSecondManager", State::Hidden, ExitPath::SecondManager},
    {"FullscreenSecondManager", State::Fullscreen, ExitPath::SecondManager},
};

INSTANTIATE_TEST_SUITE_P(ExitPaths, ExitPathTest, ::testing::ValuesIn(kExitCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tolvera::wine
