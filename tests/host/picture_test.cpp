// What the player sees in every way the game gets to fullscreen, with a DirectDraw that leaves
// the game window's frame alone (as Windows') and under Wine, whose DirectDraw takes it at the
// exclusive level: the client area exactly the screen after the tick that puts it there, and the
// frame back on a windowed request.
#include "desk.h"

namespace tolvera::test {
namespace {

using tolvera::PrintTo;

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
    bool under_wine;
};

// The parameter first, so that the form is made for the DirectDraw it names.
class Picture : public ::testing::WithParamInterface<PictureCase>, public FormTest {
protected:
    Picture() : FormTest({}, GetParam().under_wine) {}
    void SetUp() override {
        desk.Signal(0, 0);
        Tick();
    }
    void SwitchAway() {
        sim.windows.SetForegroundWindow(desk.other);
        Tick();
        ASSERT_TRUE(form.GameHidden);
    }
    std::string Seen() const {
        const SimWindow& game = sim.windows.Get(desk.game);
        const Rect client = sim.windows.ClientRect(desk.game);
        return "client (" + std::to_string(client.left) + "," + std::to_string(client.top) + ")-(" +
               std::to_string(client.right) + "," + std::to_string(client.bottom) + ")" +
               (game.minimized ? ", minimized" : "") +
               (sim.windows.foreground() == desk.game ? ", in front" : ", behind");
    }
};

TEST_P(Picture, TheClientAreaIsTheScreenAfterTheTickThatPutsItThere) {
    const PictureCase& c = GetParam();
    desk.Signal(1, 0);
    Tick();
    ASSERT_TRUE(ShownFullscreen(sim, desk.game)) << Seen();
    switch (c.way) {
        case Way::FirstRequest:
            break;
        case Way::PutBackAfterAMove:
            sim.windows.MoveTo(desk.game, 40, 30);
            break;
        case Way::ReturnRestoredFirst:
            ASSERT_NO_FATAL_FAILURE(SwitchAway());
            sim.windows.Show(desk.game, ShowCommand::Restore);
            sim.windows.SetForegroundWindow(desk.game);
            break;
        case Way::ReturnWithoutARestore:
            ASSERT_NO_FATAL_FAILURE(SwitchAway());
            sim.windows.SetForegroundWindow(desk.game);
            break;
        case Way::PlacedWhileHiddenAndActive:
            ASSERT_NO_FATAL_FAILURE(SwitchAway());
            sim.windows.SetActiveWindow(desk.game);
            Tick();  // placed, still hidden; in front again, so the next tick shows it
            EXPECT_EQ(sim.windows.ClientRect(desk.game), (Rect{0, 0, 800, 600})) << Seen();
            EXPECT_TRUE(form.GameHidden);
            break;
        case Way::ModeChangeUndone:
            sim.windows.SetDisplayMode(DisplayMode{1024, 768});
            break;
    }
    Tick();
    EXPECT_TRUE(ShownFullscreen(sim, desk.game)) << Seen();
    Tick(5);
    EXPECT_TRUE(ShownFullscreen(sim, desk.game)) << "it moved on: " << Seen();

    // And back: the frame and caption as they were, an 800 x 600 client area at (100, 100).
    desk.Signal(0, 0);
    Tick();
    const SimWindow& game = sim.windows.Get(desk.game);
    EXPECT_EQ(game.traits.frame, WindowFrame::Caption);
    EXPECT_EQ(game.traits.rect, (Rect{100, 100, 906, 724}));
}

const PictureCase kPictureCases[] = {
    {"FirstRequest", Way::FirstRequest, false},
    {"PutBackAfterAMove", Way::PutBackAfterAMove, false},
    {"ReturnRestoredFirst", Way::ReturnRestoredFirst, false},
    {"ReturnWithoutARestore", Way::ReturnWithoutARestore, false},
    {"PlacedWhileHiddenAndActive", Way::PlacedWhileHiddenAndActive, false},
    {"ModeChangeUndone", Way::ModeChangeUndone, false},
    {"WineFirstRequest", Way::FirstRequest, true},
    {"WinePutBackAfterAMove", Way::PutBackAfterAMove, true},
    {"WineReturnRestoredFirst", Way::ReturnRestoredFirst, true},
    {"WineReturnWithoutARestore", Way::ReturnWithoutARestore, true},
    {"WinePlacedWhileHiddenAndActive", Way::PlacedWhileHiddenAndActive, true},
    {"WineModeChangeUndone", Way::ModeChangeUndone, true},
};

INSTANTIATE_TEST_SUITE_P(Picture, Picture, ::testing::ValuesIn(kPictureCases), CaseName{});

// Under Windows' DirectDraw the window keeps its frame, so the placement is the one the frame
// metrics give: the calls are those they were before the manager read the window's frame.
TEST(PictureCalls, AFixedFrameWithACaptionIsPlacedByTheMetricsAlone) {
    Rig rig;
    rig.desk.Signal(1, 0);
    rig.Tick();
    EXPECT_EQ(rig.sim.log.Only({Op::Place}), std::vector<Call>{kFullscreenPlace});
}

}  // namespace
}  // namespace tolvera::test
