/*
 * Checks how ManagerMain starts, or declines to. The refusal cases begin with a desk on which it
 * would start, spoil one condition and expect an immediate return with code 0, before a form,
 * timer or message loop exists. A separate test fails the creation of the main window, when the
 * instance mutex is already held and has to be given back. The normal start is examined from
 * inside its first tick, because the form is gone once ManagerMain returns.
 */
#include <functional>

#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;

struct Refusal {
    const char* name;
    // Changes one thing on a desk that would otherwise let the manager start, so the case has a
    // single reason to be refused.
    std::function<void(Sim&, GameDesk&)> arrange;
};

class StartRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(StartRefused, EndsAtOnceWithoutAFormOrATick) {
    Sim sim;
    GameDesk desk(sim);
    GetParam().arrange(sim, desk);

    EXPECT_EQ(ManagerMain(sim.Platform()), 0);

    EXPECT_EQ(sim.log.Count(Call::Of(Op::CreateForm)), 0u) << sim.log.Dump();
    EXPECT_EQ(sim.app.form(), nullptr);
    EXPECT_EQ(sim.app.main_window(), kNoWindow);
    EXPECT_FALSE(sim.app.timer_enabled());
    EXPECT_EQ(sim.app.ticks(), 0);
    // Terminate is called even though the message loop was never entered, as the absent Run call
    // below confirms.
    EXPECT_EQ(sim.log.Count(kTerminate), 1u);
    // It does not wait for the game, or for anything else.
    EXPECT_EQ(sim.app.now().count(), 0);
    EXPECT_EQ(sim.app.waits(), 0);
    EXPECT_EQ(sim.log.Count(Call::Of(Op::Run)), 0u);
    EXPECT_EQ(sim.display.created(), 0);
    EXPECT_TRUE(sim.app.message_boxes().empty());
}

// Has the class and title of the manager's own main form, which is what a second manager looks
// for. The process and visibility vary to show that neither excuses the match.
WindowTraits OtherManager(bool visible, std::uint32_t process) {
    return {"manager2", kMainFormClass, kMainFormTitle, process, {0, 0, 300, 200}, visible};
}

// The window cases differ from the last one: there no other manager's window can be seen, and only
// the held mutex tells of it. A shortened title counts as no game, since titles are compared
// whole.
INSTANTIATE_TEST_SUITE_P(
    Startup, StartRefused,
    ::testing::Values(
        Refusal{"AnotherManagerHidden",
                [](Sim& sim, GameDesk&) { sim.windows.AddWindow(OtherManager(false, 777)); }},
        Refusal{"AnotherManagerShown",
                [](Sim& sim, GameDesk&) { sim.windows.AddWindow(OtherManager(true, 777)); }},
        Refusal{
            "AnotherManagerOfTheGameProcess",
            [](Sim& sim, GameDesk&) { sim.windows.AddWindow(OtherManager(false, kGameProcess)); }},
        Refusal{"NoGameWindow", [](Sim& sim, GameDesk& desk) { sim.windows.Remove(desk.game); }},
        Refusal{
            "GameTitleDiffers",
            [](Sim& sim, GameDesk& desk) { sim.windows.Edit(desk.game).traits.title = L"Tolv"; }},
        Refusal{"InstanceMutexHeld",
                [](Sim& sim, GameDesk&) { sim.instance.held_elsewhere = true; }}),
    CaseName{});

// A manager without its window would never tick, and would keep every later manager out.
TEST(Startup, AMainWindowThatCannotBeMadeEndsAtOnceAndHoldsNothing) {
    Sim sim;
    GameDesk desk(sim);
    sim.app.form_window_fails = true;

    EXPECT_EQ(ManagerMain(sim.Platform()), 0);

    // Here the start gets as far as trying to make the form, unlike the refusals, so the mutex has
    // been taken and must be released exactly once.
    EXPECT_EQ(sim.log.Count(Call::Of(Op::CreateForm)), 1u);
    EXPECT_FALSE(sim.instance.held());
    EXPECT_EQ(sim.log.Count(Call::Of(Op::ReleaseInstance)), 1u);
    EXPECT_EQ(sim.app.form(), nullptr);
    EXPECT_EQ(sim.app.hook(), nullptr);
    EXPECT_FALSE(sim.app.timer_enabled());
    EXPECT_EQ(sim.log.Count(Call::Of(Op::Run)), 0u);
    EXPECT_EQ(sim.log.Count(kTerminate), 1u);
    EXPECT_EQ(sim.app.ticks(), 0);
    EXPECT_EQ(sim.app.now().count(), 0);
    EXPECT_EQ(sim.display.created(), 0);
    EXPECT_TRUE(sim.app.message_boxes().empty());
    EXPECT_EQ(sim.windows.FindTopLevel(kMainFormClass, kMainFormTitle), kNoWindow);
    // The next manager may start.
    sim.app.form_window_fails = false;
    // Taking the mutex again proves that it is really free, beyond what the log says.
    EXPECT_TRUE(sim.instance.Acquire());
}

TEST(Startup, AnotherManagerPresentLeavesTheMutexAlone) {
    Sim sim;
    GameDesk desk(sim);
    sim.windows.AddWindow(OtherManager(false, 777));
    ManagerMain(sim.Platform());
    EXPECT_FALSE(sim.instance.held());
}

// What the first tick finds tells how start-up left the application.
TEST(Startup, NormalStartRunsTheHiddenFormOnItsTimer) {
    Sim sim;
    GameDesk desk(sim);
    // Shows that the callback ran; otherwise its expectations would be skipped without a failure.
    bool checked = false;
    sim.app.AtTick(1, [&] {
        checked = true;
        // A failed assertion leaves only this callback, not the test, and the run goes on.
        ASSERT_NE(sim.app.form(), nullptr);
        EXPECT_EQ(sim.app.hook(), sim.app.form());
        EXPECT_TRUE(sim.app.timer_enabled());
        EXPECT_FALSE(sim.app.show_main_form());
        EXPECT_TRUE(sim.instance.held());
        const SimWindow& main = sim.windows.Get(sim.app.main_window());
        EXPECT_EQ(main.traits.class_name, L"TMainForm");
        EXPECT_EQ(main.traits.title, L"TolveraGameManager");
        EXPECT_EQ(main.parent, kNoWindow);
        EXPECT_FALSE(main.traits.visible);
        // A second manager looking now finds this one.
        EXPECT_EQ(sim.windows.FindTopLevel(kMainFormClass, kMainFormTitle), sim.app.main_window());
        EXPECT_GE(sim.app.now().count(), 10);
        // The callback comes before the tick's own work, so the state seen here is what start-up
        // alone produced.
        EXPECT_EQ(sim.log.Count(Op::Tick), 0u);
        // Ends the run right after this first tick, so the log below holds exactly one.
        sim.app.PostClose();
    });

    EXPECT_EQ(ManagerMain(sim.Platform()), 0);

    EXPECT_TRUE(checked);
    // The timer, the message hook and the hidden main form are all set before Run. The halt comes
    // before the form is destroyed.
    EXPECT_THAT(sim.log.Only({Call::Of(Op::CreateForm), Op::SetTimerEnabled,
                              Call::Of(Op::SetMessageHook), Op::SetShowMainForm, Call::Of(Op::Run),
                              Call::Counted(Op::Tick, 1), kHalt, kFormDestroy}),
                ElementsAre(Call::Of(Op::CreateForm), Call::Switch(Op::SetTimerEnabled, true),
                            Call::Of(Op::SetMessageHook), Call::Switch(Op::SetShowMainForm, false),
                            Call::Of(Op::Run), Call::Counted(Op::Tick, 1), kHalt, kFormDestroy));
    EXPECT_FALSE(sim.app.timed_out());
    EXPECT_THAT(sim.log.AfterEnd(), IsEmpty());
}

TEST(Startup, GameWithoutSignalKeepsTheManagerRunning) {
    Sim sim;
    GameDesk desk(sim);
    sim.windows.Remove(desk.signal);
    // Without a signal window there is no link and so nothing that would end the run. At one tick
    // per 10 ms, 500 ms allow about 50, of which more than 40 are asked for.
    sim.app.SetTimeLimit(std::chrono::milliseconds(500));

    EXPECT_EQ(ManagerMain(sim.Platform()), 0);

    // Only the time limit ended this run.
    EXPECT_TRUE(sim.app.timed_out());
    EXPECT_GT(sim.app.ticks(), 40);
    EXPECT_EQ(sim.log.Count(kTerminate), 0u);
}

}  // namespace
}  // namespace tolvera::test
