// A game whose thread stops answering: nothing the manager asks of it waits for it, the display
// comes back at once, and once the game answers again it ends up as its signal and the
// foreground call for. With a DirectDraw that leaves the game window's frame alone (as
// Windows') and under Wine, with the manager's Wine layer.
#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;

enum class While { SwitchAway, WindowedRequest, Return, Renewal };

struct HangCase {
    const char* name;
    While what;
    bool under_wine;
};

class HungGame : public ::testing::WithParamInterface<HangCase>, public FormTest {
protected:
    HungGame() : FormTest({}, GetParam().under_wine) {}

    void Hang() { sim.windows.SetThreadState(kGameProcess, ThreadState::Hung); }
    void Answer() { sim.windows.SetThreadState(kGameProcess, ThreadState::Answering); }
    const std::vector<std::string>& Waits() const { return sim.windows.waits_on_hung_threads(); }
};

TEST_P(HungGame, NothingWaitsForItAndItCatchesUpOnceItAnswers) {
    const HangCase& c = GetParam();
    desk.Signal(1, 7);
    Tick();
    if (c.what == While::Return) {
        sim.windows.SetForegroundWindow(desk.other);
        Tick();
        ASSERT_TRUE(form.GameHidden);
    }
    Hang();
    switch (c.what) {
        case While::SwitchAway:
            sim.windows.SetForegroundWindow(desk.other);
            break;
        case While::WindowedRequest:
            desk.Signal(0, 7);
            break;
        case While::Return:
            sim.windows.SetForegroundWindow(desk.game);
            break;
        case While::Renewal:
            sim.windows.SetDisplayMode(DisplayMode{1024, 768});
            break;
    }
    Tick(50);
    EXPECT_THAT(Waits(), IsEmpty());
    // The display is the manager's to give back, or to take, whatever the game does.
    const bool shown = c.what == While::Return || c.what == While::Renewal;
    EXPECT_EQ(sim.windows.display_mode(), shown ? (DisplayMode{800, 600}) : kDesktopMode);

    Answer();
    Tick(20);
    EXPECT_THAT(Waits(), IsEmpty());
    const SimWindow& game = sim.windows.Get(desk.game);
    switch (c.what) {
        case While::SwitchAway:
            EXPECT_TRUE(form.GameHidden);
            EXPECT_TRUE(game.minimized);
            break;
        case While::WindowedRequest:
            EXPECT_FALSE(form.FullscreenOn);
            EXPECT_EQ(game.traits.frame, WindowFrame::Caption);
            EXPECT_EQ(game.traits.rect, (Rect{100, 100, 906, 724}));
            break;
        case While::Return:
        case While::Renewal:
            EXPECT_TRUE(ShownFullscreen(sim, desk.game))
                << "client " << sim.windows.ClientRect(desk.game).left << ","
                << sim.windows.ClientRect(desk.game).top;
            break;
    }
}

const HangCase kHangCases[] = {
    {"SwitchAway", While::SwitchAway, false},
    {"WindowedRequest", While::WindowedRequest, false},
    {"Return", While::Return, false},
    {"Renewal", While::Renewal, false},
    {"WineSwitchAway", While::SwitchAway, true},
    {"WineWindowedRequest", While::WindowedRequest, true},
    {"WineReturn", While::Return, true},
    {"WineRenewal", While::Renewal, true},
};

INSTANTIATE_TEST_SUITE_P(HungGame, HungGame, ::testing::ValuesIn(kHangCases), CaseName{});

// While the game does not answer, its window stands as it stood when it was placed: the
// manager asks once, and does not pile the same request up in front of it.
TEST(HungGameRequests, APlacementTheGameHasNotTakenIsNotAskedForAgain) {
    Rig rig;
    rig.desk.Signal(1, 0);
    rig.Tick();
    rig.Tick(20);  // settled
    rig.sim.windows.SetThreadState(kGameProcess, ThreadState::Hung);
    rig.sim.windows.MoveTo(rig.desk.game, 40, 30);  // as the game did just before
    const std::size_t mark = rig.sim.log.size();
    rig.Tick(30);
    EXPECT_EQ(rig.sim.log.Only({Op::Place}, mark).size(), 1u) << rig.sim.log.Dump(mark);
    rig.sim.windows.SetThreadState(kGameProcess, ThreadState::Answering);
    rig.Tick(2);
    EXPECT_TRUE(ShownFullscreen(rig.sim, rig.desk.game));
}

// The placement is itself a message to the game's thread: whether the thread answers is asked
// only once it has had the time to take it, and then as rarely as a question that may wait a
// tick period allows. A game that answers is never asked (each question is a message it counts).
TEST(HungGameRequests, TheGameIsAskedWhetherItAnswersOnlyOnceItHadTimeToTakeThePlacement) {
    Rig rig;
    rig.desk.Signal(1, 0);
    rig.Tick(21);  // settled
    rig.sim.windows.SetThreadState(kGameProcess, ThreadState::Hung);
    rig.sim.windows.MoveTo(rig.desk.game, 40, 30);
    std::size_t mark = rig.sim.log.size();
    rig.Tick();
    EXPECT_EQ(rig.sim.log.Only({Op::Place}, mark).size(), 1u);
    EXPECT_THAT(rig.sim.log.Only({Op::Answers}, mark), IsEmpty())
        << "asked in the placement's tick";
    mark = rig.sim.log.size();
    rig.Tick(30);  // 300 ms
    const std::size_t asked = rig.sim.log.Only({Op::Answers}, mark).size();
    EXPECT_GE(asked, 1u);
    EXPECT_LE(asked, 6u) << "asked more often than every 50 ms";

    rig.sim.windows.SetThreadState(kGameProcess, ThreadState::Answering);
    rig.Tick(20);
    ASSERT_TRUE(ShownFullscreen(rig.sim, rig.desk.game));
    rig.sim.windows.MoveTo(rig.desk.game, 40, 30);
    mark = rig.sim.log.size();
    rig.Tick(20);
    EXPECT_EQ(rig.sim.log.Only({Op::Place}, mark).size(), 1u);
    EXPECT_THAT(rig.sim.log.Only({Op::Answers}, mark), IsEmpty()) << "an answering game was asked";
}

// Under Wine the game's thread takes the caption back before the placement, and until it has
// handled the frame change its client area still reads as the popup's: a window that has not
// moved has not taken the placement, whatever its style says meanwhile.
class HungGameUnderWine : public FormTest {
protected:
    HungGameUnderWine() : FormTest({}, true) {}
};

TEST_F(HungGameUnderWine, TakingItsMessagesOneAtATimeItEndsWindowedWithItsCaption) {
    desk.Signal(1, 7);
    Tick(21);
    ASSERT_TRUE(ShownFullscreen(sim, desk.game));
    sim.windows.SetThreadState(kGameProcess, ThreadState::Hung);
    desk.Signal(0, 7);
    Tick(5);
    ASSERT_FALSE(form.FullscreenOn);
    int taken = 0;
    while (sim.windows.Holding() && taken < 20) {
        sim.windows.DeliverNext(kGameProcess);
        ++taken;
        Tick();
    }
    sim.windows.SetThreadState(kGameProcess, ThreadState::Answering);
    Tick(20);
    ASSERT_GE(taken, 3) << "the style, the frame change and the placement";
    const SimWindow& game = sim.windows.Get(desk.game);
    EXPECT_EQ(game.traits.frame, WindowFrame::Caption);
    EXPECT_EQ(game.traits.rect, (Rect{100, 100, 906, 724}));
    const Rect client = sim.windows.ClientRect(desk.game);
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
}

TEST(HungGameRequests, AGameKilledWhileItDoesNotAnswerEndsTheRun) {
    Sim sim;
    GameDesk desk(sim);
    desk.Signal(1, 7);
    sim.app.At(std::chrono::milliseconds(30), [&] {
        sim.windows.SetThreadState(kGameProcess, ThreadState::Hung);
        sim.windows.SetForegroundWindow(desk.other);
    });
    sim.app.At(std::chrono::milliseconds(80), [&] {
        sim.windows.Remove(desk.game);
        sim.windows.Remove(desk.signal);
    });
    EXPECT_EQ(ManagerMain(sim.Platform()), 0);
    EXPECT_LT(sim.app.now(), std::chrono::milliseconds(150));
    EXPECT_THAT(sim.windows.waits_on_hung_threads(), IsEmpty());
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
}

}  // namespace
}  // namespace tolvera::test
