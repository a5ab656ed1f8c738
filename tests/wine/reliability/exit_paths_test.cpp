// Every way the manager's run ends, from the fullscreen game and from the hidden one. The
// fullscreen rows of the four endings are spine_test.cpp's Endings; these rows add the hidden
// game, where the display is already the desktop's and only the released object shows that
// the end ran in full, and a second manager arriving before the game closes.
#include <gtest/gtest.h>

#include "core/identities.h"
#include "reliability/reliability.h"

namespace tolvera::wine {
namespace {

enum class State { Fullscreen, Hidden };
struct ExitCase {
    const char* name;
    State state;
    Ending ending;
    bool second_manager_first;
};

class ExitPathTest : public ReliabilityTest, public ::testing::WithParamInterface<ExitCase> {
protected:
    GameState InState() const {
        return GetParam().state == State::Hidden ? GameState::Hidden : GameState::Fullscreen;
    }

    // A second manager ends at once, and the first is left as it was.
    void ASecondManagerComesAndGoes() {
        ChildProcess second = StartManager(TestPrograms().fake_manager, control_.Environment());
        ASSERT_TRUE(second);
        bool window_seen = false;
        ASSERT_TRUE(WaitUntil(
            [&] {
                window_seen = window_seen || MainFormOf(second) != nullptr;
                return !second.Running();
            },
            Bound(kStartTimeoutMs)))
            << "the second manager runs on";
        EXPECT_EQ(second.WaitForExit(0), 0u);
        EXPECT_FALSE(window_seen);
        EXPECT_TRUE(manager_.Running());
        EXPECT_TRUE(GameStays(InState(), 500))
            << "the first manager changed the game when the second came";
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
    if (c.second_manager_first) {
        ASSERT_NO_FATAL_FAILURE(ASecondManagerComesAndGoes());
    }
    ASSERT_NO_FATAL_FAILURE(End(c.ending, MainFormOf(manager_)));

    const std::optional<DWORD> code = manager_.WaitForExit(Bound(kActTimeoutMs));
    ASSERT_TRUE(code.has_value()) << "the manager is still running";
    EXPECT_EQ(*code, 0u);
    EXPECT_TRUE(DisplayIsDesktop());
    EXPECT_EQ(control_->objects_alive, 0) << "the manager ended without releasing its object";
    EXPECT_EQ(FindWindowW(kMainFormClass, kMainFormTitle), nullptr) << "a manager's window stays";
    const bool game_ends = c.ending == Ending::GameCloses || c.ending == Ending::GameKilled;
    if (game_ends) {
        EXPECT_TRUE(game_.Process().WaitForExit(Bound(kActTimeoutMs)).has_value());
    } else {
        EXPECT_TRUE(game_.Process().Running()) << "the manager took the game down with it";
    }
}

const ExitCase kExitCases[] = {
    {"HiddenGameCloses", State::Hidden, Ending::GameCloses, false},
    {"HiddenGameKilled", State::Hidden, Ending::GameKilled, false},
    {"HiddenCloseRequest", State::Hidden, Ending::CloseRequest, false},
    {"HiddenLogOff", State::Hidden, Ending::LogOff, false},
    {"HiddenSecondManager", State::Hidden, Ending::GameCloses, true},
    {"FullscreenSecondManager", State::Fullscreen, Ending::GameCloses, true},
};

INSTANTIATE_TEST_SUITE_P(ExitPaths, ExitPathTest, ::testing::ValuesIn(kExitCases), CaseName{});

}  // namespace
}  // namespace tolvera::wine
