// DirectDraw failures injected into the real manager through the test-only ddraw.dll.
#include <gtest/gtest.h>

#include <vector>

#include "core/identities.h"
#include "support/harness.h"

namespace tolvera::wine {
namespace {

struct MessageBoxSeen {
    HWND box = nullptr;
    int count = 0;
    std::wstring caption;
    std::wstring text;
};

// The dialog windows (class "#32770") of process `process_id`.
MessageBoxSeen FindMessageBox(DWORD process_id) {
    MessageBoxSeen seen;
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"#32770", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != process_id) {
            continue;
        }
        ++seen.count;
        seen.box = window;
    }
    if (seen.box == nullptr) {
        return seen;
    }
    wchar_t text[256] = {};
    GetWindowTextW(seen.box, text, 256);
    seen.caption = text;
    HWND child = nullptr;
    while ((child = FindWindowExW(seen.box, child, L"Static", nullptr)) != nullptr) {
        text[0] = L'\0';
        GetWindowTextW(child, text, 256);
        if (text[0] != L'\0') {
            seen.text = text;
        }
    }
    return seen;
}

TEST_F(FakeDdrawTest, PassesThroughToTheSystemsDirectDraw) {
    ASSERT_NO_FATAL_FAILURE(StartWithFake());
    ASSERT_TRUE(game_.SetSignal(1, 0));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    ASSERT_GE(control_->creates, 1) << "the manager did not load the test-only ddraw.dll";
    EXPECT_EQ(control_->exclusive_levels, 1);
    // Under Wine the object sets the mode once before it takes the level, then as on Windows;
    // where the game was slow to answer just then, the first change is made aside instead.
    EXPECT_GE(control_->display_modes, 1);
    EXPECT_LE(control_->display_modes, 2);
    EXPECT_EQ(control_->objects_alive, 1);
    ASSERT_TRUE(game_.SetSignal(0, 0));
    ASSERT_TRUE(WaitForGame(GameState::Windowed));
    EXPECT_EQ(control_->normal_levels, 1);
    EXPECT_EQ(control_->objects_alive, 1) << "one object at a time";
    ASSERT_TRUE(game_.Close());
    ASSERT_EQ(manager_.WaitForExit(Bound(kActTimeoutMs)), 0u);
    EXPECT_EQ(control_->objects_alive, 0) << "the last object was not released";
}

struct FatalCase {
    const char* name;
    volatile LONG FakeDdrawControl::*answer;
    LONG result;
};

class FatalFailureTest : public FakeDdrawTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalFailureTest, ShowsTheMessageThenEndsAndGivesTheDisplayBack) {
    const FatalCase& c = GetParam();
    control_.get()->*c.answer = c.result;
    ASSERT_NO_FATAL_FAILURE(StartWithFake());
    ASSERT_TRUE(game_.SetSignal(1, 0));

    // The box window exists before its caption and text are filled in.
    MessageBoxSeen seen;
    ASSERT_TRUE(WaitUntil(
        [&] {
            seen = FindMessageBox(manager_.Id());
            return seen.box != nullptr && !seen.caption.empty() && !seen.text.empty();
        },
        Bound(kActTimeoutMs)))
        << "no complete message box; creates " << control_->creates;
    EXPECT_EQ(Narrow(seen.text), Narrow(kInitErrorText));
    EXPECT_EQ(Narrow(seen.caption), "Tolveramanager");
    // The timer goes on while the box is up; no tick inside it may show a second one.
    EXPECT_TRUE(HoldsFor([&] { return FindMessageBox(manager_.Id()).count == 1; }, 500));
    EXPECT_TRUE(manager_.Running()) << "the manager ended before the box was closed";

    ASSERT_TRUE(PostMessageW(seen.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));
    const std::optional<DWORD> code = manager_.WaitForExit(Bound(kActTimeoutMs));
    ASSERT_TRUE(code.has_value()) << "the manager runs on after its fatal failure";
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(control_->creates, 1) << "the failure was retried";
    EXPECT_EQ(control_->objects_alive, 0) << "the object was not released at the end";
    EXPECT_TRUE(DisplayIsDesktop());
    EXPECT_TRUE(game_.Process().Running());
}

const FatalCase kFatalCases[] = {
    {"CreationFails", &FakeDdrawControl::create_result, DDERR_NODIRECTDRAWHW},
    {"ExclusiveLevelRefused", &FakeDdrawControl::exclusive_level_result,
     DDERR_EXCLUSIVEMODEALREADYSET},
    {"DisplayModeRefused", &FakeDdrawControl::display_mode_result, DDERR_INVALIDMODE},
};

INSTANTIATE_TEST_SUITE_P(Failures, FatalFailureTest, ::testing::ValuesIn(kFatalCases), CaseName{});

// The manager started as a game might start it, with STARTUPINFO's show command: the manager
// shows nothing, whatever the command, and its one message box is seen all the same.
struct ShowCase {
    const char* name;
    int show;
};

class ShowCommandTest : public FakeDdrawTest, public ::testing::WithParamInterface<ShowCase> {
protected:
    void StartShown(const std::wstring& standin_arguments) {
        ASSERT_NO_FATAL_FAILURE(StartGame(standin_arguments));
        std::wstring error;
        manager_ = ChildProcess::Start(TestPrograms().fake_manager, L"", control_.Environment(),
                                       &error, GetParam().show);
        ASSERT_TRUE(manager_) << Narrow(error);
    }
};

struct VisibleSearch {
    DWORD process_id;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<VisibleSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process_id && IsWindowVisible(window)) {
        search->found.push_back(window);
    }
    return TRUE;
}

// The manager's top-level windows that are visible.
std::vector<HWND> VisibleWindowsOf(DWORD process_id) {
    VisibleSearch search{process_id, {}};
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_P(ShowCommandTest, NothingOfTheManagerAppears) {
    ASSERT_NO_FATAL_FAILURE(StartShown(L"--signal=0,0"));
    const HWND form = WaitForMainForm(manager_);
    ASSERT_NE(form, nullptr) << "the manager ended without its window";
    const auto nothing_shown = [this] { return VisibleWindowsOf(manager_.Id()).empty(); };
    EXPECT_TRUE(HoldsFor(nothing_shown, 500)) << "a window of the manager is visible";
    ASSERT_TRUE(game_.SetSignal(1, 0));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    ASSERT_TRUE(game_.SetSignal(0, 0));
    ASSERT_TRUE(WaitForGame(GameState::Windowed));
    EXPECT_TRUE(HoldsFor(nothing_shown, 500)) << "a window of the manager is visible";
    EXPECT_FALSE(IsWindowVisible(form));
}

TEST_P(ShowCommandTest, TheFatalMessageIsSeenInFront) {
    control_->create_result = DDERR_NODIRECTDRAWHW;
    ASSERT_NO_FATAL_FAILURE(StartShown(L"--signal=1,0"));
    MessageBoxSeen seen;
    ASSERT_TRUE(WaitUntil(
        [&] {
            seen = FindMessageBox(manager_.Id());
            return seen.box != nullptr && !seen.text.empty() && IsWindowVisible(seen.box) &&
                   GetForegroundWindow() == seen.box;
        },
        Bound(kActTimeoutMs)))
        << "no message box in front; creates " << control_->creates << ", box " << seen.box
        << ", foreground " << GetForegroundWindow();
    EXPECT_FALSE(IsIconic(seen.box));
    EXPECT_FALSE(IsZoomed(seen.box));
    RECT box{};
    GetWindowRect(seen.box, &box);
    EXPECT_GT(box.right - box.left, 0);
    EXPECT_GT(box.bottom - box.top, 0);
    ASSERT_TRUE(PostMessageW(seen.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));
    EXPECT_EQ(manager_.WaitForExit(Bound(kActTimeoutMs)), 0u);
}

const ShowCase kShowCases[] = {
    {"Hidden", SW_HIDE},
    {"MinimizedWithoutActivation", SW_SHOWMINNOACTIVE},
    {"Maximized", SW_MAXIMIZE},
};

INSTANTIATE_TEST_SUITE_P(StartupTest, ShowCommandTest, ::testing::ValuesIn(kShowCases), CaseName{});

// CPU time of a process in milliseconds.
double CpuMilliseconds(HANDLE process) {
    FILETIME created{};
    FILETIME ended{};
    FILETIME kernel{};
    FILETIME user{};
    GetProcessTimes(process, &created, &ended, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

TEST_F(FakeDdrawTest, LevelLostForGoodNeitherSpinsNorOutlivesTheGame) {
    ASSERT_NO_FATAL_FAILURE(StartWithFake(L"--signal=1,0"));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    control_->test_level_count = kEveryCall;
    control_->test_level_result = DDERR_NOEXCLUSIVEMODE;
    const LONG tests_before = control_->tests;
    ASSERT_TRUE(
        WaitUntil([&] { return control_->tests > tests_before + 5; }, Bound(kActTimeoutMs)));

    const double cpu_before = CpuMilliseconds(manager_.Handle());
    const ULONGLONG wall_before = GetTickCount64();
    HoldsFor([this] { return manager_.Running(); }, 1000);
    const double cpu_share = (CpuMilliseconds(manager_.Handle()) - cpu_before) /
                             static_cast<double>(GetTickCount64() - wall_before);
    // A spinning wait takes a whole core; a blocking one a few percent at most under Wine.
    EXPECT_LT(cpu_share, 0.2) << "the wait spins";

    ASSERT_TRUE(game_.Close());
    const std::optional<DWORD> code = manager_.WaitForExit(Bound(kActTimeoutMs));
    ASSERT_TRUE(code.has_value()) << "the manager waits on after the game has gone";
    EXPECT_EQ(*code, 0u);
    EXPECT_TRUE(DisplayIsDesktop());
}

TEST_F(FakeDdrawTest, LevelLostForAWhileThenTheWindowedRequestIsCarriedOut) {
    ASSERT_NO_FATAL_FAILURE(StartWithFake(L"--signal=1,0"));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    control_->test_level_count = 40;
    control_->test_level_result = DDERR_NOEXCLUSIVEMODE;
    // Only once the manager waits: a tick before the wait would carry the request out at once.
    ASSERT_TRUE(
        WaitUntil([this] { return control_->test_level_count < 35; }, Bound(kActTimeoutMs)));
    ASSERT_TRUE(game_.SetSignal(0, 0));
    ASSERT_TRUE(WaitForGame(GameState::Windowed));
    EXPECT_EQ(control_->test_level_count, 0) << "the lost level was not tested until it was back";
    EXPECT_TRUE(manager_.Running());
}

// What may differ on Windows, played by the dll: a level lost while the game is not in front,
// and a mode that another program changed reported as DDERR_WRONGMODE.
using WindowsLikeTest = FakeDdrawTest;

TEST_F(WindowsLikeTest, ALevelLostWhileThePlayerIsAwayStillGivesTheDisplayBack) {
    control_->lost_while_away = 1;
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    const OtherProgram other;
    ASSERT_TRUE(other.TakeForeground());
    EXPECT_TRUE(WaitForGame(GameState::Hidden)) << control_.Counters();
    EXPECT_GT(control_->lost_answers, 0) << "the level was never lost; " << control_.Counters();
    ASSERT_TRUE(game_.TakeForeground());
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond)) << control_.Counters();
}

TEST_F(WindowsLikeTest, ALevelLostWhileTheTaskbarIsInFrontKeepsTheGameFullscreen) {
    control_->lost_while_away = 1;
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    const std::optional<testing::AssertionResult> kept = TaskbarInFrontKeepsTheGame();
    if (!kept) {
        GTEST_SKIP() << "this desktop has no taskbar that takes the foreground";
    }
    EXPECT_TRUE(*kept) << control_.Counters();
    // The manager was paused while the taskbar took the foreground, and an emulated one may
    // take a while to run again: the level must have been lost with the taskbar in front, and
    // the game kept after that.
    EXPECT_TRUE(WaitUntil([this] { return control_->lost_answers > 0; }, Bound(kActTimeoutMs)))
        << "the level was never lost; " << control_.Counters();
    EXPECT_TRUE(GameStays([](const GameReading& r) {
        return GameStates::PictureOnScreen(r) && r.topmost && !r.minimized;
    })) << control_.Counters();
    ASSERT_TRUE(game_.TakeForeground());
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond)) << control_.Counters();
}

// Another program switches to 800 x 600 at 16 bits per pixel. Wine's DirectDraw reports
// nothing. Under Wine 8 only that program sees the new depth, so the game keeps its picture and
// nothing is renewed. Since Wine 10 every program sees it, the game too, and the manager must
// see it itself and renew within a second. The dll reports DDERR_WRONGMODE as Windows'
// DirectDraw does, and the manager must renew then too. Each Wine case runs where the Wine
// shows the change as it describes; which it does is seen first from the game, windowed.
struct ForeignDepthCase {
    const char* name;
    bool reported;
    bool seen_by_every_program;
};

constexpr DWORD kOtherDepth = 16;

class ForeignDepthTest : public WindowsLikeTest,
                         public ::testing::WithParamInterface<ForeignDepthCase> {
protected:
    // Whether the game, not yet fullscreen, sees this program's mode change, which a manager
    // that holds no fullscreen leaves alone; the desktop's mode again after.
    std::optional<bool> GameSeesOtherProgramsModes() {
        if (ChangeToFullscreenSizeAt(kOtherDepth) != DISP_CHANGE_SUCCESSFUL) {
            return std::nullopt;
        }
        const std::optional<GameReading> reading = game_.Read();
        ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
        if (!reading ||
            !WaitForGame([this](const GameReading& r) { return IsDesktopMode(r.display); })) {
            return std::nullopt;
        }
        return reading->display.bpp == static_cast<int>(kOtherDepth);
    }
};

TEST_P(ForeignDepthTest, AnotherProgramsSixteenBitModeAtTheSameSize) {
    const ForeignDepthCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithFake(L"--signal=0," + std::to_wstring(kForbiddenTop)));
    const std::optional<bool> seen = GameSeesOtherProgramsModes();
    ASSERT_TRUE(seen.has_value()) << "no mode change to see";
    if (!c.reported && *seen != c.seen_by_every_program) {
        GTEST_SKIP() << "this Wine shows another program's mode "
                     << (*seen ? "to every program" : "only to that program");
    }
    ASSERT_TRUE(game_.SetSignal(1, kForbiddenTop));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    // Past the bound on renewals that the fullscreen request started.
    ASSERT_TRUE(GameStays(GameState::Fullscreen, 600));
    const LONG creates = control_->creates;
    ASSERT_EQ(ChangeToFullscreenSizeAt(kOtherDepth), DISP_CHANGE_SUCCESSFUL);
    if (c.reported) {
        InterlockedIncrement(&control_->foreign_mode_changes);
    }
    if (c.reported || c.seen_by_every_program) {
        EXPECT_TRUE(WaitUntil([&] { return control_->creates > creates; }, Bound(kWithinASecond)))
            << "not renewed; " << control_.Counters();
        // Where every program sees the change, the manager may see it before the dll says so.
        if (c.reported && !*seen) {
            EXPECT_GT(control_->wrong_mode_answers, 0) << control_.Counters();
        }
        EXPECT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond)) << control_.Counters();
        // Once renewed, the mode is the game's and nothing more is renewed.
        const LONG renewed = control_->creates;
        EXPECT_TRUE(GameStays(GameState::Fullscreen)) << control_.Counters();
        EXPECT_EQ(control_->creates, renewed) << "renewed again; " << control_.Counters();
    } else {
        EXPECT_TRUE(GameStays(GameState::Fullscreen)) << control_.Counters();
        EXPECT_EQ(control_->creates, creates) << "renewed what nobody reported";
    }
}

const ForeignDepthCase kForeignDepthCases[] = {
    {"ReportedAsWindowsDoes", true, false},
    {"UnreportedAsUnderWine", false, false},
    {"SeenByEveryProgramAsUnderWine10", false, true},
};

INSTANTIATE_TEST_SUITE_P(WindowsLikeTest, ForeignDepthTest, ::testing::ValuesIn(kForeignDepthCases),
                         CaseName{});

TEST_F(WindowsLikeTest, AModeThatStaysWrongIsRenewedAtMostTwiceASecond) {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    control_->test_level_count = kEveryCall;
    control_->test_level_result = DDERR_WRONGMODE;
    const LONG creates = control_->creates;
    HoldsFor([this] { return manager_.Running(); }, 2000);
    const LONG renewals = control_->creates - creates;
    EXPECT_GE(renewals, 1) << "never renewed; " << control_.Counters();
    EXPECT_LE(renewals, 5) << control_.Counters();
    control_->test_level_result = DD_OK;
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen, kWithinASecond)) << control_.Counters();
    EXPECT_TRUE(manager_.Running());
}

}  // namespace
}  // namespace tolvera::wine
