// The stand-in's count of the messages that other programs' calls send to its game window, by
// which the benchmarks tell what the manager asks of the game's thread.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace tolvera::wine {
namespace {

using SentMessages = EndToEndTest;

TEST_F(SentMessages, AnotherProgramsPlacementCountsAndTheTestsOwnMessagesDoNot) {
    ASSERT_NO_FATAL_FAILURE(StartGame(L"--signal=0,7"));
    const std::optional<GameReading> start = game_.Read();
    ASSERT_TRUE(start.has_value());
    // Readings, and what the stand-in does itself when a test asks it to.
    ASSERT_TRUE(game_.MoveGame(120, 110));
    ASSERT_TRUE(game_.TakeForeground());
    ASSERT_TRUE(game_.SetSignal(0, kForbiddenTop));
    const std::optional<GameReading> own = game_.Read();
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->sent_messages, start->sent_messages);

    // Answered by the game's thread before the call returns.
    ASSERT_TRUE(SetWindowPos(game_.Game(), nullptr, 130, 120, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    const std::optional<GameReading> moved = game_.Read();
    ASSERT_TRUE(moved.has_value());
    EXPECT_GT(moved->sent_messages, own->sent_messages);
    EXPECT_EQ(moved->window.left, 130);
}

}  // namespace
}  // namespace tolvera::wine
