/*
 * Plays whole runs of ManagerMain on a simulated desktop and checks how they end. A script sets
 * the signal and queues events on the simulated clock before the manager starts, and the run then
 * plays them out by itself. Afterwards the tests read the simulated state and the call log: the
 * display mode, DirectDraw objects and form must be given back, and no tick may follow the halt.
 * The last two tests pin down the timing of the end and what happens when a game reappears during
 * it.
 */
#include <functional>

#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;
using Millis = std::chrono::milliseconds;

// One whole run of the program, from its entry to its exit code.
struct Ending {
    const char* name;
    // Runs before the manager starts, so whatever has to happen during the run must be queued with
    // At.
    std::function<void(Sim&, GameDesk&)> script;  // what the game and the user do
};

class ProgramEnd : public ::testing::TestWithParam<Ending> {
protected:
    int RunManager() {
        GetParam().script(sim, desk);
        return ManagerMain(sim.Platform());
    }

    // Must stay declared before the desk, which is built on it.
    Sim sim;
    GameDesk desk{sim};
};

// An end by the simulation's time limit would also return, so the run has to have halted without
// timing out. The remaining checks cover what the manager took: its form, its DirectDraw objects,
// the display mode, the display's power request and the main window.
TEST_P(ProgramEnd, ExitsWithZeroAndGivesEverythingBack) {
    EXPECT_EQ(RunManager(), 0);
    EXPECT_FALSE(sim.app.timed_out()) << sim.log.Dump(sim.log.size() - 40);
    EXPECT_TRUE(sim.app.halted());
    EXPECT_EQ(sim.log.Count(kFormDestroy), 1u);
    EXPECT_EQ(sim.display.alive(), 0);
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
    EXPECT_FALSE(sim.power.display_kept_on());
    EXPECT_FALSE(sim.windows.Exists(sim.app.main_window()));
    EXPECT_THAT(sim.log.AfterEnd(), IsEmpty());
    EXPECT_LE(sim.app.max_nesting(), 2);
}

TEST_P(ProgramEnd, NoTickAfterTheEnd) {
    RunManager();
    const std::size_t end = sim.log.Find(kHalt);
    // The halt has to be in the log, as the search for later ticks starts from it.
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(sim.log.Find(Op::Tick, end), std::string::npos);
}

// Takes both windows away in one event, so no tick can find one without the other. The callback
// runs later, inside ManagerMain, and holds references: sim and desk must outlive the run.
void GameCloses(Sim& sim, GameDesk& desk, Millis at) {
    sim.app.At(at, [&sim, &desk] {
        sim.windows.Remove(desk.game);
        sim.windows.Remove(desk.signal);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Shutdown, ProgramEnd,
    ::testing::Values(
        Ending{"GameClosesWhileWindowed",
               [](Sim& sim, GameDesk& desk) { GameCloses(sim, desk, Millis(100)); }},
        Ending{"GameClosesWhileFullscreen",
               [](Sim& sim, GameDesk& desk) {
                   desk.Signal(1, 0);
                   GameCloses(sim, desk, Millis(100));
               }},
        Ending{"GameClosesWhileHidden",
               [](Sim& sim, GameDesk& desk) {
                   desk.Signal(1, 0);
                   // Another window comes to the front halfway, which leaves the ticks up to 100
                   // ms to hide the game before it closes.
                   sim.app.At(Millis(50),
                              [&sim, &desk] { sim.windows.SetForegroundWindow(desk.other); });
                   GameCloses(sim, desk, Millis(100));
               }},
        Ending{"GameClosesWhileTheLevelIsLost",
               [](Sim& sim, GameDesk& desk) {
                   desk.Signal(1, 0);
                   // The loss has no end, so the level is still lost when the game closes 50 ms
                   // later.
                   sim.app.At(Millis(50), [&sim] {
                       sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
                   });
                   GameCloses(sim, desk, Millis(100));
               }},
        Ending{"SignalWindowGoesFirst",
               [](Sim& sim, GameDesk& desk) {
                   desk.Signal(1, 0);
                   // For 40 ms the game stands without its signal window; the link made earlier
                   // must last, or the game's end would go unnoticed.
                   sim.app.At(Millis(60), [&sim, &desk] { sim.windows.Remove(desk.signal); });
                   sim.app.At(Millis(100), [&sim, &desk] { sim.windows.Remove(desk.game); });
               }},
        Ending{"CloseRequest",
               [](Sim& sim, GameDesk& desk) {
                   desk.Signal(1, 0);
                   sim.app.At(Millis(100), [&sim] { sim.app.PostClose(); });
               }},
        Ending{"CloseToTheApplicationWindow",
               [](Sim& sim, GameDesk& desk) {
                   desk.Signal(1, 0);
                   sim.app.At(Millis(100), [&sim] {
                       // The close goes to the application's window, not to the form, and the
                       // handle is looked up only when the event runs.
                       sim.app.Post(Message{sim.windows.FindTopLevel(L"TApplication", nullptr),
                                            kWmClose, 0, 0, 0, 0, 0});
                   });
               }},
        Ending{"EndSession",
               [](Sim& sim, GameDesk& desk) {
                   desk.Signal(1, 0);
                   sim.app.At(Millis(100), [&sim] { sim.app.EndSession(SessionEnd::Ending); });
               }},
        Ending{"EndSessionWhileTheLevelIsLost",
               [](Sim& sim, GameDesk& desk) {
                   desk.Signal(1, 0);
                   sim.app.At(Millis(50), [&sim] {
                       sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
                   });
                   sim.app.At(Millis(100), [&sim] { sim.app.EndSession(SessionEnd::Ending); });
               }},
        Ending{"FatalFailure",
               [](Sim& sim, GameDesk& desk) {
                   // No timed event follows: the refused display mode must itself end the run, or
                   // the time limit would.
                   sim.display.Script(DdCall::Mode, kDdErrInvalidMode);
                   desk.Signal(1, 0);
               }}),
    CaseName{});

TEST(Shutdown, GameClosingAfterTheLinkEndsTheRunThroughTerminate) {
    Sim sim;
    GameDesk desk(sim);
    desk.Signal(1, 0);
    GameCloses(sim, desk, Millis(100));
    ManagerMain(sim.Platform());
    const std::size_t terminate = sim.log.Find(kTerminate);
    ASSERT_NE(terminate, std::string::npos);
    // The game goes at 100 ms and the timer ticks every 10 ms, so the end has to come within about
    // three ticks.
    EXPECT_GE(sim.app.now().count(), 100);
    EXPECT_LT(sim.app.now().count(), 130);
    // The loop ends on the quit message; the form's end follows.
    EXPECT_THAT(sim.log.Only({Op::Tick, kHalt, kFormDestroy, kRelease}, terminate),
                ElementsAre(kHalt, kFormDestroy, kRelease));
}

TEST(Shutdown, GameFoundAgainAfterTerminateDoesNotStopTheEnd) {
    Sim sim;
    GameDesk desk(sim);
    // The game goes just before the 6th tick and is back right after it, before the loop
    // takes the quit message.
    sim.app.AtTick(6, [&] {
        sim.windows.Remove(desk.game);
        // Queued for the present instant, not done here, so that the 6th tick still finds no game
        // and terminates.
        sim.app.At(sim.app.now(), [&] {
            sim.windows.AddWindow({"game2", kGameClass, kGameTitle, kGameProcess, {}});
        });
    });
    EXPECT_EQ(ManagerMain(sim.Platform()), 0);
    EXPECT_FALSE(sim.app.timed_out());
    EXPECT_TRUE(sim.app.halted());
    EXPECT_EQ(sim.log.Count(kTerminate), 1u);
    // A 7th tick would mean that the returning game had kept the loop alive.
    EXPECT_EQ(sim.app.ticks(), 6);
    EXPECT_TRUE(sim.windows.FindTopLevel(kGameClass, kGameTitle) != kNoWindow);
}

}  // namespace
}  // namespace tolvera::test
