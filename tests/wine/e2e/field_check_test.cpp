// The field check as an integrator runs it: tolvera_standin.exe --check in a folder of its own,
// with the manager beside it or already running, and the report it leaves there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/identities.h"
#include "e2e/check_run.h"
#include "support/harness.h"

namespace tolvera::wine {
namespace {

// The facts behind the ways Windows may differ from Wine.
const char* const kFacts[] = {"windows",
                              "dpi",
                              "scale",
                              "dpi awareness",
                              "manager reads",
                              "screen",
                              "signal",
                              "monitors",
                              "monitor",
                              "game's monitor",
                              "frame metrics",
                              "game window frame",
                              "taskbar",
                              "timer resolution",
                              "other game windows",
                              "bounds"};

class FieldCheck : public EndToEndTest {
protected:
    CheckRun check_;
    const CheckReport& report_ = check_.report();
};

class FieldCheckWithFake : public FakeDdrawTest {
protected:
    CheckRun check_;
    const CheckReport& report_ = check_.report();
};

TEST_F(FieldCheck, StartsTheManagerBesideItAndPassesEveryStep) {
    const ProgramFolder folder({TestPrograms().manager, TestPrograms().standin});
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(check_.Run(folder), 0u);
    EXPECT_EQ(report_.Value("result").value_or("").rfind("PASS", 0), 0u) << report_.Text();
    check_.ExpectOutcomes();
    EXPECT_EQ(report_.Value("manager").value_or("").rfind(
                  "started by the check: " + Narrow(folder.Beside(L"TolveraManager.exe")), 0),
              0u)
        << report_.Text();
    for (const char* fact : kFacts) {
        EXPECT_TRUE(report_.Value(fact).has_value()) << "no fact " << fact << "\n"
                                                     << report_.Text();
    }
    EXPECT_EQ(report_.Value("other game windows"), "none");
    EXPECT_FALSE(ReadManager().found) << "the manager outlived the check";
    EXPECT_TRUE(DisplayIsDesktop());
}

// A game window without its signal window keeps a manager running, waiting for a game that it
// can link to: here the check's.
TEST_F(FieldCheck, UsesTheManagerThatAlreadyRuns) {
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--no-signal"));
    const ProgramFolder folder({TestPrograms().standin});
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(check_.Run(folder), 0u);
    check_.ExpectOutcomes();
    const std::string manager = report_.Value("manager").value_or("");
    EXPECT_EQ(manager.rfind("already running: ", 0), 0u) << report_.Text();
    EXPECT_NE(manager.find("pid " + std::to_string(manager_.Id())), std::string::npos) << manager;
    EXPECT_EQ(report_.Value("other game windows")
                  .value_or("")
                  .rfind("1, of process " + std::to_string(game_.Process().Id()), 0),
              0u)
        << report_.Text();
    EXPECT_EQ(manager_.WaitForExit(Bound(kActTimeoutMs)), 0u)
        << "the manager did not end with the game";
}

TEST_F(FieldCheck, WithoutAManagerFailsAtTheStartAndSaysWhy) {
    const ProgramFolder folder({TestPrograms().standin});
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(check_.Run(folder), 1u);
    EXPECT_EQ(report_.Value("result").value_or("").rfind("FAIL: 1 of 1 steps", 0), 0u)
        << report_.Text();
    EXPECT_TRUE(HasWord(report_.Step("1").value_or(""), "FAIL")) << report_.Text();
    EXPECT_NE(report_.Text().find("put TolveraManager.exe beside the check"), std::string::npos)
        << report_.Text();
    EXPECT_FALSE(report_.Step("2").has_value());
    EXPECT_TRUE(DisplayIsDesktop());
}

// The mode is refused once the game is fullscreen: the returns fail and the report says so,
// the check still ends, and it leaves the desktop in its own mode.
TEST_F(FieldCheckWithFake, AModeRefusedAfterTheFirstRequestFailsTheReturns) {
    const ProgramFolder folder({TestPrograms().standin});
    ASSERT_TRUE(folder.ok());
    std::atomic<bool> ended = false;
    std::thread refuse([this, &ended] {
        // The check's game is the only one.
        const auto fullscreen = [this] {
            const HWND game = FindWindowW(kGameClass, kGameTitle);
            return game != nullptr && states_.IsFullscreen(ReadGame(game, nullptr));
        };
        // Once the first request is done: under Wine the game looks fullscreen a moment before
        // the manager's own calls for it are over, and on a slow machine well before. The
        // manager tests its level only once it has made them.
        if (WaitUntilSettled([&] { return (fullscreen() && control_->tests > 0) || ended; },
                             Bound(kCheckTimeoutMs), SettleMs()) &&
            !ended) {
            control_->display_mode_result = DDERR_INVALIDMODE;
        }
    });
    const std::optional<DWORD> code =
        check_.Run(folder, L"--manager=" + TestPrograms().fake_manager, control_.Environment());
    ended = true;
    refuse.join();
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(report_.Value("result").value_or("").rfind("FAIL", 0), 0u) << report_.Text();
    for (const char* number : {"1", "2", "3"}) {
        EXPECT_TRUE(HasWord(report_.Step(number).value_or(""), "PASS")) << report_.Text();
    }
    EXPECT_TRUE(HasWord(report_.Step("4b").value_or(""), "FAIL")) << report_.Text();
    EXPECT_TRUE(report_.Step("7").has_value()) << report_.Text();
    EXPECT_TRUE(DisplayIsDesktop());
}

}  // namespace
}  // namespace tolvera::wine
