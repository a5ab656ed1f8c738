// A scaled desktop: whatever DPI awareness the game declares, the manager reads its signal and
// places its window in the game's own pixels, so that a left of 1 is a fullscreen request, the
// fullscreen client area is exactly the screen and the windowed one is 800 x 600 of the game's
// own. The manager runs from its entry, as on a player's machine, beside a game of each awareness
// on each scale, with a DirectDraw that leaves the game window's frame alone (as Windows') and
// under Wine, and on each Windows that has another way of telling the game's awareness.
#include <functional>
#include <optional>
#include <string>

#include "desk.h"

namespace tolvera::test {
namespace {

using test::PrintTo;
using tolvera::PrintTo;

// What the player does, each step after the ones before it.
enum class Step { FirstRequest, PutBack, Return, WindowedRequest };

struct ScaledCase {
    std::string name;
    Awareness game;
    int scale;
    DpiApi api;
    Step step;
    bool under_wine;
};

const char* Name(Step step) {
    switch (step) {
        case Step::FirstRequest:
            return "FirstRequest";
        case Step::PutBack:
            return "PutBack";
        case Step::Return:
            return "Return";
        case Step::WindowedRequest:
            return "WindowedRequest";
    }
    return "?";
}

const char* Name(DpiApi api) {
    switch (api) {
        case DpiApi::None:
            return "Vista";
        case DpiApi::PerProcess:
            return "Win81";
        case DpiApi::PerThread:
            return "Win10v1607";
        case DpiApi::PerThreadV2:
            return "";
    }
    return "?";
}

constexpr Step kSteps[] = {Step::FirstRequest, Step::PutBack, Step::Return, Step::WindowedRequest};

std::vector<ScaledCase> Rows(DpiApi api, std::initializer_list<Awareness> games,
                             std::initializer_list<int> scales,
                             std::initializer_list<bool> under_wine) {
    std::vector<ScaledCase> rows;
    for (const bool wine : under_wine) {
        for (const Awareness game : games) {
            for (const int scale : scales) {
                for (const Step step : kSteps) {
                    rows.push_back({std::string(wine ? "Wine" : "") + Name(api) + Name(game) +
                                        std::to_string(scale) + Name(step),
                                    game, scale, api, step, wine});
                }
            }
        }
    }
    return rows;
}

// A desktop at the row's scale, on the row's Windows, whose game declared the row's awareness
// before it made its windows.
struct ScaledDesktop {
    explicit ScaledDesktop(const ScaledCase& c) {
        sim.windows.dpi().SetApi(c.api);
        sim.windows.dpi().SetScale(c.scale);
        sim.windows.dpi().SetProcessAwareness(kGameProcess, c.game);
        if (c.under_wine) {
            // Wine 10's: the scale holds at every mode, Windows' does not (Wine 8 scales none).
            sim.UnderWine();
            sim.windows.dpi().KeepScaleAtEveryMode();
        }
    }
    Sim sim;
};

class Scaled : public ::testing::TestWithParam<ScaledCase>, public ScaledDesktop {
protected:
    Scaled() : ScaledDesktop(GetParam()), desk(sim) {}

    TMainForm& Form() const { return *sim.app.form(); }
    // Runs `action` before tick `tick` and judges the tick's outcome before the next one.
    void At(int tick, std::function<void()> action) { sim.app.AtTick(tick, std::move(action)); }
    std::string Seen() const {
        const auto text = [](const Rect& r) {
            return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
                   std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
        };
        const SimWindow& game = sim.windows.Get(desk.game);
        const DisplayMode mode = sim.windows.display_mode();
        std::string seen = "display " + std::to_string(mode.width) + "x" +
                           std::to_string(mode.height) + ", window " + text(game.traits.rect) +
                           ", client " + text(sim.windows.ClientRect(desk.game)) +
                           " of the game's own pixels, " +
                           text(sim.windows.ScreenClientRect(desk.game)) + " of the screen's" +
                           (game.minimized ? ", minimized" : "") +
                           (sim.windows.foreground() == desk.game ? ", in front" : ", behind");
        if (sim.app.form() != nullptr) {
            seen += Form().FullscreenOn ? ", held fullscreen" : ", not held fullscreen";
        }
        return seen;
    }
    // The fullscreen mode, and the game's client area exactly the screen, as the game sees the
    // screen and in the screen's own pixels; the game topmost in front.
    void ExpectFullscreen(const char* after) const {
        const SimWindow& game = sim.windows.Get(desk.game);
        const DisplayMode mode = sim.windows.display_mode();
        const Rect screen =
            MapRect(kFullscreenClient, sim.windows.dpi().DpiOf(game.awareness, mode),
                    sim.windows.dpi().MonitorDpi(mode));
        EXPECT_TRUE(sim.app.form() != nullptr && Form().FullscreenOn && !Form().GameHidden)
            << after << ": " << Seen();
        EXPECT_EQ(mode, (DisplayMode{800, 600})) << after << ": " << Seen();
        EXPECT_EQ(sim.windows.ClientRect(desk.game), screen) << after << ": " << Seen();
        EXPECT_EQ(sim.windows.ScreenClientRect(desk.game), kFullscreenClient)
            << after << ": " << Seen();
        EXPECT_TRUE(game.traits.topmost && game.traits.visible && !game.minimized &&
                    sim.windows.foreground() == desk.game)
            << after << ": " << Seen();
    }
    void ExpectWindowed() const {
        const SimWindow& game = sim.windows.Get(desk.game);
        const Rect client = sim.windows.ClientRect(desk.game);
        EXPECT_TRUE(sim.app.form() != nullptr && !Form().FullscreenOn) << Seen();
        EXPECT_EQ(sim.windows.display_mode(), kDesktopMode) << Seen();
        EXPECT_EQ(client.right - client.left, kClientWidth) << Seen();
        EXPECT_EQ(client.bottom - client.top, kClientHeight) << Seen();
        EXPECT_EQ(game.traits.rect.left, kWindowedX) << Seen();
        EXPECT_EQ(game.traits.rect.top, kWindowedY) << Seen();
        EXPECT_FALSE(game.minimized) << Seen();
        EXPECT_FALSE(game.traits.topmost) << Seen();
    }

    GameDesk desk;
};

TEST_P(Scaled, TheGameSeesWhatItAskedForInItsOwnPixels) {
    const ScaledCase& c = GetParam();
    const Step last = c.step;
    bool judged = false;
    const auto judge = [&](Step step, std::function<void()> expect) {
        if (step == last) {
            expect();
            judged = true;
            sim.app.PostClose();
        }
    };
    // The signal stands at (2, 5) of the game's own pixels, no request; then the game asks for
    // fullscreen with (1, 0).
    At(2, [&] {
        EXPECT_FALSE(Form().FullscreenOn) << "before the request: " << Seen();
        desk.Signal(1, 0);
    });
    At(3, [&] {
        judge(Step::FirstRequest, [&] { ExpectFullscreen("the first request"); });
        sim.windows.MoveTo(desk.game, 40, 30);
    });
    At(4, [&] {
        judge(Step::PutBack, [&] { ExpectFullscreen("the put-back"); });
        sim.windows.SetForegroundWindow(desk.other);
    });
    At(5, [&] { sim.windows.SetForegroundWindow(desk.game); });
    At(6, [&] {
        judge(Step::Return, [&] { ExpectFullscreen("the return"); });
        desk.Signal(0, 0);
    });
    At(7, [&] { judge(Step::WindowedRequest, [&] { ExpectWindowed(); }); });

    EXPECT_EQ(ManagerMain(sim.Platform()), 0);
    EXPECT_TRUE(judged) << "the run ended before its step";
}

constexpr std::initializer_list<Awareness> kEveryAwareness = {
    Awareness::Unaware, Awareness::System, Awareness::PerMonitor, Awareness::PerMonitorV2};
constexpr std::initializer_list<int> kEveryScale = {100, 125, 150, 175, 200, 250};

INSTANTIATE_TEST_SUITE_P(Dpi, Scaled,
                         ::testing::ValuesIn(Rows(DpiApi::PerThreadV2, kEveryAwareness, kEveryScale,
                                                  {false, true})),
                         CaseName{});

// Windows 10 1607, before per-monitor v2; 8.1 to 10 1511, where only a process has an
// awareness, which the manager takes from the game's at its start; and Vista to 8, where
// nothing can be learnt of the game and the manager reads as an unaware program, the one kind
// of game those versions scale.
std::vector<ScaledCase> OlderWindows() {
    const auto aware = {Awareness::Unaware, Awareness::System, Awareness::PerMonitor};
    std::vector<ScaledCase> rows = Rows(DpiApi::PerThread, aware, {150, 250}, {false});
    const std::vector<ScaledCase> process = Rows(DpiApi::PerProcess, aware, {150, 250}, {false});
    const std::vector<ScaledCase> none =
        Rows(DpiApi::None, {Awareness::Unaware}, {125, 150, 250}, {false});
    rows.insert(rows.end(), process.begin(), process.end());
    rows.insert(rows.end(), none.begin(), none.end());
    return rows;
}

INSTANTIATE_TEST_SUITE_P(DpiOlderWindows, Scaled, ::testing::ValuesIn(OlderWindows()), CaseName{});

// The DPI model against what Wine 10 was measured to do with LogPixels 144 (150 %), and
// MulDiv's rounding, which the signal's conversions turn on.
TEST(SimDpi, ConvertsAsMeasuredUnderWine10At150Percent) {
    Sim sim;
    SimDpi& dpi = sim.windows.dpi();
    dpi.SetScale(150);
    const WindowHandle game =
        sim.windows.AddWindow({"game", kGameClass, kGameTitle, kGameProcess, {1, 1, 807, 626}});
    const WindowHandle dot =
        sim.windows.AddWindow({"dot", kGameClass, kSignalTitle, kGameProcess, {1, 0, 2, 1}});
    WindowInfo info;

    // An unaware program's windows, to an unaware thread: what the program set.
    ASSERT_TRUE(sim.windows.Info(game, info));
    EXPECT_EQ(info.window, (Rect{1, 1, 807, 626}));
    EXPECT_EQ(sim.windows.Metric(SystemMetric::CxScreen), 853);

    // To a per-monitor-aware thread.
    ASSERT_TRUE(dpi.AdoptThreadContext(ContextOf(Awareness::PerMonitor)));
    ASSERT_TRUE(sim.windows.Info(game, info));
    EXPECT_EQ(info.window, (Rect{2, 2, 2 + 1209, 2 + 937}));
    ASSERT_TRUE(sim.windows.Info(dot, info));
    EXPECT_EQ(info.window.left, 2);
    EXPECT_EQ(info.window.top, 0);
    EXPECT_EQ(sim.windows.Metric(SystemMetric::CxScreen), 1280);
    EXPECT_EQ(sim.windows.Metric(SystemMetric::CyCaption), 27);

    // In the window's own context the thread reads and places as the program itself.
    ASSERT_TRUE(dpi.AdoptThreadContext(dpi.WindowContext(game)));
    sim.windows.Place(game, ZOrder::Top, 1, 1, 806, 625);
    EXPECT_EQ(sim.windows.Get(game).traits.rect, (Rect{1, 1, 807, 626}));
    ASSERT_TRUE(sim.windows.Info(game, info));
    EXPECT_EQ(info.window, (Rect{1, 1, 807, 626}));

    // Windows offers no scale at 800 x 600.
    sim.windows.SetDisplayMode(DisplayMode{800, 600});
    ASSERT_TRUE(dpi.AdoptThreadContext(ContextOf(Awareness::PerMonitorV2)));
    ASSERT_TRUE(sim.windows.Info(game, info));
    EXPECT_EQ(info.window, (Rect{1, 1, 807, 626}));
    EXPECT_EQ(sim.windows.Metric(SystemMetric::CxScreen), 800);
}

TEST(SimDpi, MulDivRoundsHalvesAwayFromZero) {
    struct Row {
        int value, to, from, result;
    };
    for (const Row& row : {Row{1, 144, 96, 2}, Row{1, 120, 96, 1}, Row{1, 96, 240, 0},
                           Row{1, 96, 192, 1}, Row{2, 96, 144, 1}, Row{-3, 144, 96, -5},
                           Row{-3, 96, 144, -2}, Row{1280, 96, 144, 853}}) {
        EXPECT_EQ(MulDiv(row.value, row.to, row.from), row.result)
            << row.value << " * " << row.to << " / " << row.from;
    }
}

// A handle's awareness is fixed when its window is made: the manager's thread takes the game
// window's once, and again only for a new game window, which may have another.
TEST(GameSpace, TakenOncePerGameWindow) {
    Rig rig;
    rig.sim.windows.dpi().SetScale(150);
    rig.GoFullscreen();
    rig.Tick(30);
    rig.sim.windows.SetForegroundWindow(rig.desk.other);
    rig.Tick(3);
    rig.sim.windows.SetForegroundWindow(rig.desk.game);
    rig.Tick(3);
    EXPECT_EQ(rig.sim.log.Count(Op::WindowContext), 1u);

    // The game makes its window again, per-monitor aware now, and asks for a window.
    rig.sim.windows.dpi().SetProcessAwareness(kGameProcess, Awareness::PerMonitor);
    const WindowHandle again = AddGameWindow(rig.sim.windows);
    rig.sim.windows.Edit(again).traits.label = "game again";
    rig.sim.windows.Remove(rig.desk.game);
    rig.sim.windows.SetForegroundWindow(again);
    rig.desk.Signal(0, 0);
    rig.Tick(3);
    EXPECT_EQ(rig.form.GameWnd, again);
    EXPECT_EQ(rig.sim.log.Count(Call::On(Op::WindowContext, "game again")), 1u);
    // The ticks run in the main window's space, an unaware one: each takes the window's again.
    EXPECT_EQ(
        rig.sim.log.Count(Call::Counted(
            Op::AdoptThreadContext, static_cast<std::int64_t>(ContextOf(Awareness::PerMonitor)))),
        3u);
    EXPECT_FALSE(rig.form.FullscreenOn);
    const Rect client = rig.sim.windows.ClientRect(again);
    EXPECT_EQ(client.right - client.left, kClientWidth);
    EXPECT_EQ(client.bottom - client.top, kClientHeight);
}

TEST(GameSpace, NotAskedOfAGameWindowWithoutASignal) {
    Rig rig;
    rig.sim.windows.Remove(rig.desk.signal);
    rig.Tick(5);
    EXPECT_EQ(rig.sim.log.Count(Op::WindowContext), 0u);
}

// What start-up asks before the main window exists, on each Windows.
struct StartCase {
    const char* name;
    DpiApi api;
    Awareness game;
    std::vector<Call> asked;
    Awareness process;  // the manager's, before its main window
    Awareness thread;   // the tick's, once it has found the game
};

class StartAwareness : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartAwareness, TakesTheGamesOrTheScreensBeforeTheMainWindow) {
    const StartCase& c = GetParam();
    Sim sim;
    sim.windows.dpi().SetApi(c.api);
    sim.windows.dpi().SetProcessAwareness(kGameProcess, c.game);
    GameDesk desk(sim);
    std::optional<Awareness> process;
    sim.app.AtTick(1, [&] {
        process = sim.windows.dpi().ManagerProcessAwareness();
        sim.app.PostClose();
    });

    EXPECT_EQ(ManagerMain(sim.Platform()), 0);

    const std::vector<Call>& log = sim.log.entries();
    const std::size_t form = sim.log.Find(Call::Of(Op::CreateForm));
    ASSERT_NE(form, CallLog::npos) << sim.log.Dump();
    std::vector<Call> asked;
    for (std::size_t i = 0; i < form; ++i) {
        if (log[i].op == Op::WindowContext || log[i].op == Op::WindowProcess ||
            log[i].op == Op::ProcessAwareness || log[i].op == Op::AdoptProcessAwareness ||
            log[i].op == Op::AdoptThreadContext) {
            asked.push_back(log[i]);
        }
    }
    EXPECT_EQ(asked, c.asked) << sim.log.Dump();
    EXPECT_EQ(process, c.process);
    EXPECT_EQ(sim.windows.dpi().ThreadAwareness(), c.thread);
}

const Call kGameContext = Call::On(Op::WindowContext, "game");
const Call kGameProcessAsked = Call::On(Op::WindowProcess, "game");
const Call kAwarenessAsked = Call::Counted(Op::ProcessAwareness, kGameProcess);
Call Adopted(ProcessDpiAwareness awareness) {
    return Call::Counted(Op::AdoptProcessAwareness, static_cast<std::int64_t>(awareness));
}
Call Taken(Awareness awareness) {
    return Call::Counted(Op::AdoptThreadContext, static_cast<std::int64_t>(ContextOf(awareness)));
}

INSTANTIATE_TEST_SUITE_P(Dpi, StartAwareness,
                         ::testing::Values(
                             // The process in the screen's pixels, the tick's thread in the game
                             // window's from the first tick on.
                             StartCase{"Win10PerMonitorV2Game",
                                       DpiApi::PerThreadV2,
                                       Awareness::PerMonitorV2,
                                       {kGameContext, Adopted(ProcessDpiAwareness::PerMonitorAware),
                                        Taken(Awareness::PerMonitorV2)},
                                       Awareness::PerMonitor,
                                       Awareness::PerMonitorV2},
                             StartCase{"Win10v1607UnawareGame",
                                       DpiApi::PerThread,
                                       Awareness::Unaware,
                                       {kGameContext, Adopted(ProcessDpiAwareness::PerMonitorAware),
                                        Taken(Awareness::Unaware)},
                                       Awareness::PerMonitor,
                                       Awareness::Unaware},
                             // The process takes the game's.
                             StartCase{"Win81UnawareGame",
                                       DpiApi::PerProcess,
                                       Awareness::Unaware,
                                       {kGameContext, kGameProcessAsked, kAwarenessAsked,
                                        Adopted(ProcessDpiAwareness::Unaware)},
                                       Awareness::Unaware,
                                       Awareness::Unaware},
                             StartCase{"Win81SystemAwareGame",
                                       DpiApi::PerProcess,
                                       Awareness::System,
                                       {kGameContext, kGameProcessAsked, kAwarenessAsked,
                                        Adopted(ProcessDpiAwareness::SystemAware)},
                                       Awareness::System,
                                       Awareness::System},
                             StartCase{"Win81PerMonitorGame",
                                       DpiApi::PerProcess,
                                       Awareness::PerMonitor,
                                       {kGameContext, kGameProcessAsked, kAwarenessAsked,
                                        Adopted(ProcessDpiAwareness::PerMonitorAware)},
                                       Awareness::PerMonitor,
                                       Awareness::PerMonitor},
                             // Nothing to learn: unaware, as the program it replaces.
                             StartCase{"VistaSystemAwareGame",
                                       DpiApi::None,
                                       Awareness::System,
                                       {kGameContext, kGameProcessAsked, kAwarenessAsked},
                                       Awareness::Unaware,
                                       Awareness::Unaware}),
                         CaseName{});

// Where only a process has an awareness, a manifest's declaration wins over the call that would
// take the game's: a manager that declared itself per-monitor aware would read an unaware game's
// left of 1 as 2 at 150 %, and never take fullscreen. So its manifest declares none.
TEST(StartAwareness, AManifestsDeclarationKeepsTheGamesAwayOnWindows81) {
    for (const bool declared : {false, true}) {
        Sim sim;
        sim.windows.dpi().SetApi(DpiApi::PerProcess);
        sim.windows.dpi().SetScale(150);
        if (declared) {
            sim.windows.dpi().DeclareInManifest(Awareness::PerMonitorV2);
        }
        GameDesk desk(sim);
        sim.app.AtTick(2, [&] { desk.Signal(1, 0); });
        sim.app.AtTick(4, [&] { sim.app.PostClose(); });
        bool fullscreen = false;
        sim.app.AtTick(3, [&] { fullscreen = ShownFullscreen(sim, desk.game); });

        ManagerMain(sim.Platform());

        EXPECT_EQ(fullscreen, !declared) << (declared ? "declared" : "none declared");
    }
}
}  // namespace
}  // namespace tolvera::test
