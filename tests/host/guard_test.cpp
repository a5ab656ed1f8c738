/*
 * Checks that the screen-saver command is swallowed while the game is shown fullscreen, and that
 * the request to keep the display on is held and released with that same state. A signal or a
 * foreground change is set on the simulated desktop first and takes effect in the tick that
 * follows, so each arrangement ends with a tick before anything is asserted. Posted messages are
 * then looked up in the application's dropped or dispatched list, while the state cases call the
 * form's handler directly. The last two tests follow the display request through to the form's
 * end.
 */
#include <algorithm>
#include <functional>

#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;

constexpr std::uintptr_t kScScreenSave = 0xF140;

struct MessageCase {
    const char* name;
    std::uint32_t message;
    std::uintptr_t wparam;
    bool dropped;
};

// FormTest is already the fixture, so only the parameter interface is added; TestWithParam would
// bring in a second ::testing::Test base.
class GuardWhileShown : public FormTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(GuardWhileShown, DropsExactlyTheScreenSaverCommand) {
    const MessageCase& c = GetParam();
    GoFullscreen();
    // The lparam and the coordinates are distinct and nonzero, so a field that is lost or swapped
    // on the way shows up in the comparisons below.
    const Message sent{sim.app.main_window(), c.message, c.wparam, 0x12345, 0, 7, 9};
    sim.app.Post(sent);
    Tick();
    const std::vector<Message>& list = c.dropped ? sim.app.dropped() : sim.app.dispatched();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Message& m) {
        return m.message == c.message && m.wparam == c.wparam;
    });
    // Stops here when nothing matched, since the lines below dereference the iterator.
    ASSERT_NE(found, list.end());
    // The record reaches the window procedure as it was posted.
    EXPECT_EQ(found->window, sent.window);
    EXPECT_EQ(found->lparam, sent.lparam);
    EXPECT_EQ(found->x, sent.x);
    EXPECT_EQ(found->y, sent.y);
    // The count also catches a stray drop: a passing case must leave the list empty, not merely
    // appear among the dispatched.
    EXPECT_EQ(sim.app.dropped().size(), c.dropped ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Guard, GuardWhileShown,
    ::testing::Values(MessageCase{"ScreenSave", kWmSysCommand, kScScreenSave, true},
                      MessageCase{"ScreenSaveLowBit1", kWmSysCommand, 0xF141, false},
                      MessageCase{"ScreenSaveLowBit2", kWmSysCommand, 0xF142, false},
                      MessageCase{"ScreenSaveLowBits", kWmSysCommand, 0xF14F, false},
                      MessageCase{"Close", kWmSysCommand, 0xF060, false},
                      MessageCase{"Minimize", kWmSysCommand, 0xF020, false},
                      MessageCase{"MonitorPower", kWmSysCommand, 0xF170, false},
                      MessageCase{"KeyDownSameWParam", kWmKeyDown, kScScreenSave, false},
                      MessageCase{"UserSameWParam", kWmUser, kScScreenSave, false},
                      MessageCase{"TimerSameWParam", kWmTimer, kScScreenSave, false}),
    CaseName{});

TEST(Guard, ThreadMessageWithoutWindowIsDroppedToo) {
    Rig rig;
    rig.desk.Signal(1, 0);
    rig.Tick();
    rig.sim.app.Post(Message{kNoWindow, kWmSysCommand, kScScreenSave, 0, 0, 0, 0});
    rig.Tick();
    EXPECT_EQ(rig.sim.app.dropped().size(), 1u);
}

// Where the supervisor stands, reached through the ticks as the game and the user would,
// decides whether the screen-saver command passes.
struct StateCase {
    const char* name;
    std::function<void(Rig&)> arrange;
    bool active;
};

class GuardStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(GuardStates, ScreenSaverDroppedOnlyWhileShown) {
    Rig rig;
    GetParam().arrange(rig);
    const Message saver{rig.sim.app.main_window(), kWmSysCommand, kScScreenSave, 0, 0, 0, 0};
    // Two calls tell setting the flag from overwriting it. An active guard gives true for both
    // starting values; an inactive one returns true for true and false for false.
    bool handled = true;  // an inactive guard leaves the flag alone
    rig.form.ProssesSysMessage(saver, handled);
    EXPECT_TRUE(handled);
    handled = false;
    rig.form.ProssesSysMessage(saver, handled);
    EXPECT_EQ(handled, GetParam().active);
    EXPECT_EQ(rig.sim.power.display_kept_on(), GetParam().active);
}

void Shown(Rig& rig) {
    rig.desk.Signal(1, 0);
    rig.Tick();
}

void Hidden(Rig& rig) {
    Shown(rig);
    rig.sim.windows.SetForegroundWindow(rig.desk.other);
    rig.Tick();
}

INSTANTIATE_TEST_SUITE_P(
    Guard, GuardStates,
    ::testing::Values(StateCase{"BeforeTheFirstTick", [](Rig&) {}, false},
                      StateCase{"LinkedWindowed", [](Rig& rig) { rig.Tick(); }, false},
                      StateCase{"Shown", Shown, true}, StateCase{"Hidden", Hidden, false},
                      StateCase{"ShownAgain",
                                [](Rig& rig) {
                                    // Goes through shown and hidden first, so the guard has to
                                    // come back on after having been off.
                                    Hidden(rig);
                                    rig.sim.windows.SetForegroundWindow(rig.desk.game);
                                    rig.Tick();
                                },
                                true},
                      StateCase{"AfterWindowedRequest",
                                [](Rig& rig) {
                                    Shown(rig);
                                    rig.desk.Signal(0, 0);
                                    rig.Tick();
                                },
                                false}),
    CaseName{});

using DisplayRequest = FormTest;

TEST_F(DisplayRequest, FollowsEveryTransitionAndIsNeverLeftOn) {
    desk.Signal(1, 0);
    Tick();  // shown
    sim.windows.SetForegroundWindow(desk.other);
    Tick();  // hidden
    sim.windows.SetForegroundWindow(desk.game);
    Tick();  // shown
    desk.Signal(0, 0);
    Tick();  // windowed
    desk.Signal(1, 0);
    Tick();  // shown
    form.FormDestroy();
    // The whole sequence is compared, so a repeated request would fail as surely as a missing one:
    // five transitions give on, off, on, off, on, and FormDestroy, called while shown, adds the
    // last off.
    EXPECT_EQ(sim.log.Only({Op::KeepDisplayOn}),
              (std::vector<Call>{kDisplayOn, kDisplayOff, kDisplayOn, kDisplayOff, kDisplayOn,
                                 kDisplayOff}));
    EXPECT_FALSE(sim.power.display_kept_on());
}

TEST(DisplayRequestEnd, FormGoneWithoutItsDestroyHandlerClearsTheRequest) {
    Sim sim;
    GameDesk desk(sim);
    {
        // The inner scope ends the form before the simulation, whose power state is still read
        // afterwards.
        TMainForm form(sim.ForForm());
        sim.app.CreateForm(form);
        desk.Signal(1, 0);
        sim.app.RunTicks(1);
        // Without this the final check would also pass if the request had never been made.
        ASSERT_TRUE(sim.power.display_kept_on());
    }
    EXPECT_FALSE(sim.power.display_kept_on());
}

}  // namespace
}  // namespace tolvera::test
