// A game whose thread stops answering while it is fullscreen: the player can still leave it,
// the display comes back, and once the game answers again the manager catches up with what its
// signal and the foreground call for. The game cannot be asked what it sees while it does not
// answer, so the display is read here meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "core/identities.h"
#include "support/harness.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kHangMs = 4000;
// The manager's own window must answer within this throughout: a manager that waited on the
// game would not answer for as long as the game does not. Making a DirectDraw object alone
// takes up to half a second under Wine's default renderer.
constexpr DWORD kManagerStallMs = 1000;

// Asks the manager's own window, from a thread of its own, for as long as it runs, and keeps
// the longest it took to answer.
class ManagerWatch {
public:
    explicit ManagerWatch(HWND form)
        : thread_([this, form] {
              while (!stop_) {
                  const ULONGLONG asked = GetTickCount64();
                  SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 2 * kHangMs, nullptr);
                  longest_ = std::max<ULONGLONG>(longest_, GetTickCount64() - asked);
                  Sleep(20);
              }
          }) {}
    ManagerWatch(const ManagerWatch&) = delete;
    ManagerWatch& operator=(const ManagerWatch&) = delete;
    ~ManagerWatch() { Stop(); }
    // The longest the manager took to answer until now.
    ULONGLONG Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return longest_;
    }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<ULONGLONG> longest_ = 0;
    std::thread thread_;
};

class HungGameTest : public EndToEndTest {
protected:
    // Fullscreen with re-placement forbidden, then the game's thread stops answering.
    void GoFullscreenAndHang(bool windowed_first = false) {
        ASSERT_NO_FATAL_FAILURE(
            StartGameAndManager(L"--signal=0," + std::to_wstring(kForbiddenTop)));
        const std::optional<GameReading> start = game_.Read();
        ASSERT_TRUE(start.has_value());
        start_ = *start;
        ASSERT_TRUE(game_.SetSignal(1, kForbiddenTop));
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
        ASSERT_TRUE(game_.Hang(kHangMs, windowed_first));
        ASSERT_TRUE(WaitUntil([this] { return !Answers(); }, Bound(kWithinASecond)))
            << "the game did not stop answering";
        watch_.emplace(MainFormOf(manager_));
    }
    void ExpectTheManagerAnswered() {
        const ULONGLONG longest = watch_->Stop();
        EXPECT_LT(longest, Bound(kManagerStallMs))
            << "the manager did not answer for " << longest << " ms while the game did not";
    }
    bool Answers() const {
        return SendMessageTimeoutW(game_.Game(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 50, nullptr) != 0;
    }
    // Until the game answers again; the ms since it stopped.
    testing::AssertionResult UntilItAnswers() {
        if (WaitUntil([this] { return Answers(); }, kHangMs + Bound(2000))) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "the game never answered again";
    }
    // The display as this program reads it, the game's own reading out of reach.
    testing::AssertionResult DesktopModeWithin(DWORD timeout_ms) const {
        const ULONGLONG since = GetTickCount64();
        if (WaitUntil([this] { return IsDesktopMode(ReadDisplay()); }, Bound(timeout_ms))) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "the display stays " << Narrow(Describe(ReadDisplay())) << " "
               << GetTickCount64() - since << " ms on, the game not answering";
    }
    // What the manager did once the game answered again is what the signal and the foreground
    // call for, and stays so; the manager answered its own messages meanwhile.
    void ExpectCaughtUp(GameState state) {
        ASSERT_TRUE(UntilItAnswers());
        ExpectTheManagerAnswered();
        EXPECT_TRUE(WaitForGame(state, kWithinASecond)) << "the manager did not catch up";
        EXPECT_TRUE(GameStays(state, 500));
    }

    GameReading start_{};  // windowed, before the first request
    std::optional<ManagerWatch> watch_;
};

TEST_F(HungGameTest, ASwitchAwayGivesTheDisplayBackAndTheGameIsHiddenOnceItAnswers) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreenAndHang());
    PumpMessages(300);
    const OtherProgram other;
    other.Take();
    EXPECT_TRUE(DesktopModeWithin(kWithinASecond));
    ASSERT_NO_FATAL_FAILURE(ExpectCaughtUp(GameState::Hidden));
    ASSERT_TRUE(game_.TakeForeground());
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond)) << "the return failed";
}

TEST_F(HungGameTest, AWindowedRequestGivesTheDisplayBackAndTheWindowOnceItAnswers) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreenAndHang(true));
    EXPECT_TRUE(DesktopModeWithin(kWithinASecond));
    ASSERT_NO_FATAL_FAILURE(ExpectCaughtUp(GameState::Windowed));
    EXPECT_TRUE(WaitForGame(
        [this](const GameReading& r) {
            return r.style == start_.style && r.ex_style == start_.ex_style;
        },
        kWithinASecond))
        << "the frame and caption did not come back: style " << std::hex << start_.style;
    ASSERT_TRUE(game_.SetSignal(1, kForbiddenTop));
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen)) << "the next request failed";
}

TEST_F(HungGameTest, AGameKilledWhileItDoesNotAnswerEndsTheManager) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreenAndHang());
    PumpMessages(300);
    const OtherProgram other;
    other.Take();
    PumpMessages(300);
    game_.Process().Kill();
    EXPECT_EQ(manager_.WaitForExit(Bound(kWithinASecond)), std::optional<DWORD>(0))
        << "the manager did not end within a second";
    EXPECT_TRUE(DesktopModeWithin(kWithinASecond));
    ExpectTheManagerAnswered();
}

TEST_F(HungGameTest, AGameClosedOnceItAnswersAgainEndsTheManager) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreenAndHang());
    ASSERT_TRUE(UntilItAnswers());
    ExpectTheManagerAnswered();
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond));
    ASSERT_TRUE(game_.Close());
    EXPECT_EQ(manager_.WaitForExit(Bound(kWithinASecond)), std::optional<DWORD>(0))
        << "the manager did not end within a second";
    EXPECT_TRUE(DesktopModeWithin(kWithinASecond));
}

}  // namespace
}  // namespace tolvera::wine
