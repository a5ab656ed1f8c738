// The manager's Wine layer around Wine's DirectDraw, on the simulated desktop: where it sets the
// mode, when it waits for Wine's own threads, when it gives the game window its style back, and
// how it sees another program's mode, which Wine's DirectDraw does not report.
#include "desk.h"

namespace tolvera::test {
namespace {

using test::PrintTo;

constexpr std::uint32_t kExclusive = kDdsclFullscreen | kDdsclExclusive;

class WineLayer : public ::testing::Test {
protected:
    WineLayer() : desk(sim) { sim.UnderWine(); }

    // An exclusive object on the game window, as the manager's fullscreen request makes it.
    std::unique_ptr<DisplayObject> Exclusive(HResult* result = nullptr) {
        std::unique_ptr<DisplayObject> object;
        EXPECT_EQ(sim.Display().Create(object), kDdOk);
        const HResult level = object->SetCooperativeLevel(desk.game, kExclusive);
        if (result != nullptr) {
            *result = level;
        }
        if (level == kDdOk) {
            object->SetDisplayMode(800, 600, 32, 60, 0);
        }
        return object;
    }
    std::vector<Call> Calls(std::size_t mark) const {
        return sim.log.Only(
            {Op::SetDisplayMode, Op::ChangeModeAside, Op::SetCooperativeLevel, Op::Answers,
             Op::AwaitWindowStateThreads, kRelease, Op::SetStyle, Op::SetExStyle, Op::RefreshFrame},
            mark);
    }
    void Hang() { sim.windows.SetThreadState(kGameProcess, ThreadState::Hung); }
    void Answer() { sim.windows.SetThreadState(kGameProcess, ThreadState::Answering); }

    Sim sim;
    GameDesk desk;
};

TEST_F(WineLayer, ForAGameThatAnswersDirectDrawSetsTheModeBeforeTheLevelAndWaitsForWine) {
    const std::size_t mark = sim.log.size();
    std::unique_ptr<DisplayObject> object = Exclusive();
    EXPECT_THAT(Calls(mark),
                ElementsAre(kAnswersGame, kSetMode, kExclusiveLevel, kAnswersGame,
                            Call::Counted(Op::AwaitWindowStateThreads, 100), kSetMode));
    EXPECT_EQ(sim.windows.display_mode(), (DisplayMode{800, 600}));
    EXPECT_EQ(sim.windows.ClientRect(desk.game), (Rect{0, 0, 800, 600}));
    const std::size_t released = sim.log.size();
    object.reset();
    EXPECT_THAT(Calls(released), ElementsAre(kAnswersGame, kRelease, kAnswersGame,
                                             Call::Counted(Op::AwaitWindowStateThreads, 100)));
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
    EXPECT_EQ(sim.windows.Get(desk.game).traits.frame, WindowFrame::Caption);
}

TEST_F(WineLayer, ForAGameThatDoesNotAnswerTheModeChangesAsideAndNothingWaits) {
    Hang();
    const std::size_t mark = sim.log.size();
    std::unique_ptr<DisplayObject> object = Exclusive();
    EXPECT_THAT(Calls(mark), ElementsAre(kAnswersGame, Call::ChangeModeAside(std::pair{800u, 600u}),
                                         kExclusiveLevel, kSetMode));
    EXPECT_EQ(sim.windows.display_mode(), (DisplayMode{800, 600}));
    const std::size_t released = sim.log.size();
    object.reset();
    // Each question waits a tick period; twenty missed in a row are a game that does not answer.
    std::vector<Call> expected{kAnswersGame, Call::ChangeModeAside(std::nullopt), kRelease};
    expected.insert(expected.end(), 20, kAnswersGame);
    EXPECT_EQ(Calls(released), expected);
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode) << "the display waits for the game";
    EXPECT_THAT(sim.windows.waits_on_hung_threads(), IsEmpty());
    // What Wine's own threads asked of the window it carries out once it answers again.
    Answer();
    EXPECT_EQ(sim.windows.Get(desk.game).traits.frame, WindowFrame::Caption);
}

// Without a layer around it, Wine's DirectDraw would have waited for the game in each change.
TEST_F(WineLayer, WinesOwnModeChangesWaitForAGameThatDoesNotAnswer) {
    Hang();
    std::unique_ptr<DisplayObject> object;
    ASSERT_EQ(sim.display.Create(object), kDdOk);
    ASSERT_EQ(object->SetCooperativeLevel(desk.game, kExclusive), kDdOk);
    object->SetDisplayMode(800, 600, 32, 60, 0);
    object.reset();
    EXPECT_THAT(sim.windows.waits_on_hung_threads(),
                ElementsAre("the WM_DISPLAYCHANGE broadcast to game",
                            "the WM_DISPLAYCHANGE broadcast to signal",
                            "the WM_DISPLAYCHANGE broadcast to game",
                            "the WM_DISPLAYCHANGE broadcast to signal"));
}

struct RefusalCase {
    const char* name;
    bool answers;
    DdCall refused;
};

class WineLayerRefusal : public WineLayer, public ::testing::WithParamInterface<RefusalCase> {};

// Windows would never have left the desktop's mode.
TEST_P(WineLayerRefusal, ARefusedLevelOrModeLeavesTheDesktopsMode) {
    const RefusalCase& c = GetParam();
    if (!c.answers) {
        Hang();
    }
    sim.display.Script(
        c.refused, c.refused == DdCall::Mode ? kDdErrInvalidMode : kDdErrExclusiveModeAlreadySet);
    HResult level = kDdOk;
    std::unique_ptr<DisplayObject> object = Exclusive(&level);
    EXPECT_EQ(level == kDdOk, c.refused == DdCall::Mode);
    EXPECT_EQ(sim.windows.display_mode(), kDesktopMode);
    EXPECT_THAT(sim.windows.waits_on_hung_threads(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    WineLayer, WineLayerRefusal,
    ::testing::Values(RefusalCase{"LevelRefused", true, DdCall::Exclusive},
                      RefusalCase{"LevelRefusedToAGameThatDoesNotAnswer", false, DdCall::Exclusive},
                      RefusalCase{"ModeRefused", true, DdCall::Mode},
                      RefusalCase{"ModeRefusedToAGameThatDoesNotAnswer", false, DdCall::Mode}),
    CaseName{});

// Wine gives the style back only to a window as minimized as when the level was taken.
TEST_F(WineLayer, GivesTheStyleBackWhereWineDoesNot) {
    sim.windows.Show(desk.game, ShowCommand::Minimize);
    std::unique_ptr<DisplayObject> object = Exclusive();
    sim.windows.Show(desk.game, ShowCommand::Restore);
    ASSERT_EQ(sim.windows.Get(desk.game).traits.frame, WindowFrame::None);
    const std::size_t released = sim.log.size();
    object.reset();
    EXPECT_EQ(sim.windows.Get(desk.game).traits.frame, WindowFrame::Caption);
    EXPECT_EQ(sim.log.Only({Op::SetStyle, Op::SetExStyle, Op::RefreshFrame}, released).size(), 3u)
        << sim.log.Dump(released);
}

// On a busy machine Wine's threads end long after the call that started them, and each of their
// changes waits for the game; the release then reads the popup style that the game's restore
// left, and its thread sets it again once it runs. The frame is given back after that thread,
// however long it takes, while the game answers, if only now and then.
struct SlowWineCase {
    const char* name;
    std::chrono::milliseconds lag;
    int missed_questions;
};

class WineLayerOnABusyMachine : public WineLayer,
                                public ::testing::WithParamInterface<SlowWineCase> {};

TEST_P(WineLayerOnABusyMachine, GivesTheFrameBackAfterWinesThreads) {
    const SlowWineCase& c = GetParam();
    sim.display.SlowWindowState(c.lag);
    sim.windows.Show(desk.game, ShowCommand::Minimize);
    std::unique_ptr<DisplayObject> object = Exclusive();
    sim.windows.Show(desk.game, ShowCommand::Restore);
    ASSERT_EQ(sim.windows.Get(desk.game).traits.frame, WindowFrame::None);
    sim.windows.MissQuestions(kGameProcess, c.missed_questions);
    const std::size_t released = sim.log.size();
    object.reset();
    sim.display.FinishWindowState();
    EXPECT_EQ(sim.windows.Get(desk.game).traits.frame, WindowFrame::Caption)
        << sim.log.Dump(released);
    EXPECT_THAT(sim.windows.waits_on_hung_threads(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    WineLayer, WineLayerOnABusyMachine,
    ::testing::Values(SlowWineCase{"ThreadsWithinASlice", std::chrono::milliseconds{50}, 0},
                      SlowWineCase{"ThreadsPastHalfASecond", std::chrono::milliseconds{800}, 0},
                      SlowWineCase{"ThreadsForThreeSeconds", std::chrono::milliseconds{3000}, 0},
                      SlowWineCase{"AGameThatMissesQuestions", std::chrono::milliseconds{800}, 19}),
    CaseName{});

// A game that stops answering while Wine's threads still wait for it: the manager asks it
// no more than twenty times, one tick period each, and never waits for Wine's threads
// meanwhile; the style is not touched, as a change would wait for the game.
TEST_F(WineLayer, AGameThatStopsAnsweringDuringWinesThreadsIsNotWaitedFor) {
    sim.display.SlowWindowState(std::chrono::milliseconds{800});
    sim.windows.Show(desk.game, ShowCommand::Minimize);
    std::unique_ptr<DisplayObject> object = Exclusive();
    sim.windows.Show(desk.game, ShowCommand::Restore);
    sim.windows.MissQuestions(kGameProcess, 1000);
    const std::size_t released = sim.log.size();
    object.reset();
    EXPECT_LE(sim.log.Only({Op::Answers}, released).size(), 21u) << sim.log.Dump(released);
    EXPECT_THAT(sim.log.Only({Op::AwaitWindowStateThreads, Op::SetStyle, Op::SetExStyle}, released),
                IsEmpty());
}

TEST_F(WineLayer, LeavesAStyleThatWineGaveBackOrTheGameChanged) {
    for (const bool game_changed_it : {false, true}) {
        SCOPED_TRACE(game_changed_it ? "the game's own frame" : "Wine gave it back");
        std::unique_ptr<DisplayObject> object = Exclusive();
        if (game_changed_it) {
            sim.windows.Edit(desk.game).traits.frame = WindowFrame::Own;
        }
        const std::size_t released = sim.log.size();
        object.reset();
        EXPECT_THAT(sim.log.Only({Op::SetStyle, Op::SetExStyle, Op::RefreshFrame}, released),
                    IsEmpty());
        sim.windows.Edit(desk.game).traits.frame = WindowFrame::Caption;
    }
}

TEST_F(WineLayer, TheNormalLevelNamesNoWindow) {
    std::unique_ptr<DisplayObject> object;
    ASSERT_EQ(sim.Display().Create(object), kDdOk);
    const std::size_t mark = sim.log.size();
    EXPECT_EQ(object->SetCooperativeLevel(desk.game, kDdsclNormal), kDdOk);
    EXPECT_THAT(Calls(mark), ElementsAre(Call::SetCooperativeLevel("null", 0x8)));
}

// Since Wine 10 every process sees another program's mode, the game too, and Wine's DirectDraw
// still reports nothing; the exclusive object reads the mode in every tenth test that passes.
struct ForeignModeCase {
    const char* name;
    DisplayMode mode;
    bool reported;
};

class WineLayerForeignMode : public WineLayer,
                             public ::testing::WithParamInterface<ForeignModeCase> {
protected:
    // The results of `tests` level tests, and how many reads of the mode they made.
    std::vector<HResult> Test(DisplayObject& object, int tests, std::size_t& reads) {
        const std::size_t mark = sim.log.size();
        std::vector<HResult> results;
        for (int i = 0; i < tests; ++i) {
            results.push_back(object.TestCooperativeLevel());
        }
        reads = sim.log.Only({Op::CurrentMode}, mark).size();
        return results;
    }
};

TEST_P(WineLayerForeignMode, IsAWrongModeAtTheNextLookOnly) {
    const ForeignModeCase& c = GetParam();
    std::unique_ptr<DisplayObject> object = Exclusive();
    sim.windows.SetDisplayMode(c.mode);
    // Nine tests pass without a read, the tenth reads; and so on for as long as the mode stays.
    std::vector<HResult> expected(9, kDdOk);
    expected.push_back(c.reported ? kDdErrWrongMode : kDdOk);
    for (int round = 1; round <= 2; ++round) {
        std::size_t reads = 0;
        EXPECT_EQ(Test(*object, 10, reads), expected) << "round " << round;
        EXPECT_EQ(reads, 1u) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    WineLayer, WineLayerForeignMode,
    ::testing::Values(ForeignModeCase{"SameSizeAt16Bits", {800, 600, 16, 60}, true},
                      ForeignModeCase{"SameSizeAt8Bits", {800, 600, 8, 60}, true},
                      ForeignModeCase{"AnotherRefreshRate", {800, 600, 32, 75}, true},
                      ForeignModeCase{"AnotherSize", {1024, 768, 32, 60}, true},
                      ForeignModeCase{"TheDisplaysDefaultRate", {800, 600, 32, 0}, false},
                      ForeignModeCase{"TheFullscreenMode", {800, 600, 32, 60}, false}),
    CaseName{});

// The desktop's mode is no fault of an object that holds no mode, and a lost level is reported as
// Wine's DirectDraw reports it, without a read.
TEST_F(WineLayer, ANormalLevelOrALostOneReadsNoMode) {
    sim.windows.SetDisplayMode(DisplayMode{800, 600, 16});
    std::unique_ptr<DisplayObject> normal;
    ASSERT_EQ(sim.Display().Create(normal), kDdOk);
    ASSERT_EQ(normal->SetCooperativeLevel(desk.game, kDdsclNormal), kDdOk);
    std::unique_ptr<DisplayObject> exclusive = Exclusive();
    sim.windows.SetDisplayMode(DisplayMode{800, 600, 16});
    sim.display.LoseLevel(kDdErrNoExclusiveMode, 20);
    const std::size_t mark = sim.log.size();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(normal->TestCooperativeLevel(), kDdErrNoExclusiveMode);
    }
    sim.display.LoseLevel(kDdErrNoExclusiveMode, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(exclusive->TestCooperativeLevel(), kDdErrNoExclusiveMode);
    }
    sim.display.Heal();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(normal->TestCooperativeLevel(), kDdOk);
    }
    EXPECT_THAT(sim.log.Only({Op::CurrentMode}, mark), IsEmpty());
}

}  // namespace
}  // namespace tolvera::test
