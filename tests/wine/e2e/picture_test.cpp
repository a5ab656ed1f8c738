// What the player sees in every way the game gets to fullscreen: the game's client area, as
// the game reads it, exactly the 800 x 600 screen, and staying so. A game draws its picture from
// its client area's top-left corner, so a client area that merely covers the screen shows the
// picture shifted.
#include <gtest/gtest.h>

#include <optional>

#include "core/identities.h"
#include "support/harness.h"

namespace tolvera::wine {
namespace {

// Long enough for a late change of Wine's own to the game window to show.
constexpr DWORD kSettledMs = 1500;

enum class Way {
    FirstRequest,
    PutBackAfterAMove,
    ReturnRestoredFirst,
    ReturnWithoutARestore,
    PlacedWhileHiddenAndActive,
    ModeChangeUndone,
};

struct PictureCase {
    const char* name;
    Way way;
};

using tolvera::PrintTo;

class PictureTest : public EndToEndTest, public ::testing::WithParamInterface<PictureCase> {
protected:
    void SwitchAway() {
        other_.emplace();
        ASSERT_TRUE(other_->TakeForeground());
        ASSERT_TRUE(WaitForGame(GameState::Hidden));
    }

    std::optional<OtherProgram> other_;
};

TEST_P(PictureTest, TheClientAreaIsExactlyTheScreenAndStaysThere) {
    // Re-placement allowed, as a game that leaves its window to the manager.
    ASSERT_NO_FATAL_FAILURE(GoFullscreen(0, Request::FromWindowed));
    switch (GetParam().way) {
        case Way::FirstRequest:
            break;
        case Way::PutBackAfterAMove:
            ASSERT_TRUE(game_.MoveGame(40, 30));
            break;
        case Way::ReturnRestoredFirst:
            ASSERT_NO_FATAL_FAILURE(SwitchAway());
            ShowWindow(game_.Game(), SW_RESTORE);
            ASSERT_TRUE(game_.TakeForeground());
            break;
        case Way::ReturnWithoutARestore:
            ASSERT_NO_FATAL_FAILURE(SwitchAway());
            ASSERT_TRUE(game_.TakeForeground());
            break;
        case Way::PlacedWhileHiddenAndActive: {
            // The manager re-places a hidden game whose window is the active window of its own
            // thread's input; that takes a game thread attached to the manager's.
            ASSERT_NO_FATAL_FAILURE(SwitchAway());
            const DWORD manager_thread = GetWindowThreadProcessId(MainFormOf(manager_), nullptr);
            const DWORD game_thread = GetWindowThreadProcessId(game_.Game(), nullptr);
            if (!AttachThreadInput(game_thread, manager_thread, TRUE)) {
                GTEST_SKIP() << "this system does not attach the game's input to the manager's";
            }
            // Held, the manager cannot act on the active window before the game has said
            // whether it became active without taking the foreground.
            const PausedProcess paused(manager_.Id());
            ASSERT_TRUE(paused.Holds());
            ASSERT_TRUE(game_.Activate())
                << "the game window did not become active, or took the foreground";
            break;
        }
        case Way::ModeChangeUndone:
            ASSERT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
            break;
    }
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen, 2000));
    EXPECT_TRUE(GameStays(GameState::Fullscreen, kSettledMs)) << "the client area moved on";
}

const PictureCase kPictureCases[] = {
    {"FirstRequest", Way::FirstRequest},
    {"PutBackAfterAMove", Way::PutBackAfterAMove},
    {"ReturnRestoredFirst", Way::ReturnRestoredFirst},
    {"ReturnWithoutARestore", Way::ReturnWithoutARestore},
    {"PlacedWhileHiddenAndActive", Way::PlacedWhileHiddenAndActive},
    {"ModeChangeUndone", Way::ModeChangeUndone},
};

INSTANTIATE_TEST_SUITE_P(PictureTest, PictureTest, ::testing::ValuesIn(kPictureCases), CaseName{});

}  // namespace
}  // namespace tolvera::wine
