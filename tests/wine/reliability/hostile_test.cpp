// Windows and coordinates that only look like the game's: another program's signal window,
// another program's "Tolvera" window, and signal coordinates far outside the screen.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "core/identities.h"
#include "reliability/reliability.h"

namespace tolvera::wine {
namespace {

class HostileTest : public EndToEndTest {
protected:
    // The display, the game window's rectangle and its z-order band as they were.
    bool Unchanged(const GameReading& r, const GameReading& before) const {
        return IsDesktopMode(r.display) && EqualRect(&r.window, &before.window) &&
               r.topmost == before.topmost && !r.minimized;
    }
};

// Where it was put, not minimized, and not restyled as an exclusive window.
bool Untouched(const ForeignWindow& window, const RECT& placed, LONG ex_style) {
    const RECT now = window.Rect();
    return EqualRect(&now, &placed) && !IsIconic(window.get()) &&
           GetWindowLongW(window.get(), GWL_EXSTYLE) == ex_style;
}

// In these cases the manager passes the foreign window by with FindWindowExW(nullptr, foreign,
// ...) on every tick, also while the case's end destroys it: Wine 10's wineserver then walks
// the siblings from a window already out of the z-order and never ends, and every process of
// the prefix waits for it (2026-12-18: 5 of 17 runs of the group on a new prefix hung, in each
// of these cases). find_after_destroyed.cpp shows the same without the manager.
constexpr char kWine10SpinsAfterForeignWindow[] =
    "the wineserver spins when the foreign window is destroyed while the manager looks past it "
    "(tests/wine/wine_fault/find_after_destroyed.cpp)";

// Another process's window with the signal's class and title, found before the game's own
// signal window, asks for fullscreen: the manager passes it by.
TEST_F(HostileTest, AForeignSignalAboveTheGamesOwnIsIgnored) {
    TOLVERA_KNOWN_UNDER_WINE("10.", kWine10SpinsAfterForeignWindow);
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=0,0"));
    const std::optional<GameReading> before = game_.Read();
    ASSERT_TRUE(before.has_value());
    ForeignWindow foreign(kSignalTitle, 1, 0, 1, 1);
    ASSERT_EQ(FindWindowW(kGameClass, kSignalTitle), foreign.get())
        << "the foreign signal is not the first the manager finds";
    EXPECT_TRUE(GameStays([&](const GameReading& r) { return Unchanged(r, *before); }));
    // The game's own signal still counts.
    ASSERT_TRUE(game_.SetSignal(1, 0));
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen));
}

TEST_F(HostileTest, AForeignSignalAloneLinksNothing) {
    TOLVERA_KNOWN_UNDER_WINE("10.", kWine10SpinsAfterForeignWindow);
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--no-signal"));
    const std::optional<GameReading> before = game_.Read();
    ASSERT_TRUE(before.has_value());
    ForeignWindow foreign(kSignalTitle, 1, 0, 1, 1);
    EXPECT_TRUE(GameStays([&](const GameReading& r) { return Unchanged(r, *before); }));
    // Never linked, so the game's end does not end the manager.
    ASSERT_TRUE(game_.Close());
    ASSERT_TRUE(game_.Process().WaitForExit(Bound(kActTimeoutMs)).has_value());
    EXPECT_TRUE(HoldsFor([this] { return manager_.Running(); }, kQuietSpanMs))
        << "the manager linked to another program's signal window";
}

TEST_F(HostileTest, AForeignWindowedSignalLeavesTheGameFullscreen) {
    TOLVERA_KNOWN_UNDER_WINE("10.", kWine10SpinsAfterForeignWindow);
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=1,0"));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    ForeignWindow foreign(kSignalTitle, 0, 0, 1, 1);
    ASSERT_EQ(FindWindowW(kGameClass, kSignalTitle), foreign.get());
    EXPECT_TRUE(GameStays(GameState::Fullscreen));
}

// The game is the "Tolvera" window whose process owns the signal window: another program's
// "Tolvera" window that FindWindowW returns first is passed by, never acted on, and does not
// keep the manager alive once the game has gone. The foreign window is topmost so that it
// stays first in FindWindowW's order throughout.
TEST_F(HostileTest, AForeignGameWindowAboveTheGameIsPassedBy) {
    ASSERT_NO_FATAL_FAILURE(StartGame(L"--signal=1,0"));
    std::optional<ForeignWindow> foreign;
    foreign.emplace(kGameTitle, 500, 400, 200, 100, true);
    ASSERT_NO_FATAL_FAILURE(LaunchManager());
    ASSERT_EQ(FindWindowW(kGameClass, kGameTitle), foreign->get())
        << "the foreign game window is not the first the manager finds";
    const RECT placed = foreign->Rect();
    const LONG ex_style = GetWindowLongW(foreign->get(), GWL_EXSTYLE);

    EXPECT_TRUE(WaitForGame(GameState::Fullscreen)) << ManagerResponds(MainFormOf(manager_));
    EXPECT_TRUE(Untouched(*foreign, placed, ex_style));

    ASSERT_TRUE(game_.Close());
    EXPECT_EQ(manager_.WaitForExit(Bound(kActTimeoutMs)), 0u);
    EXPECT_TRUE(DisplayIsDesktop());
    EXPECT_TRUE(Untouched(*foreign, placed, ex_style));
}

// The fullscreen game is topmost, so a later ordinary "Tolvera" window of another program
// comes after it in FindWindowW's order and changes nothing.
TEST_F(HostileTest, AForeignGameWindowBelowTheFullscreenGameChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=1,0"));
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    ForeignWindow foreign(kGameTitle, 500, 400, 200, 100);
    ASSERT_EQ(FindWindowW(kGameClass, kGameTitle), game_.Game());
    const RECT placed = foreign.Rect();
    const LONG ex_style = GetWindowLongW(foreign.get(), GWL_EXSTYLE);
    EXPECT_TRUE(GameStays([&](const GameReading& r) {
        return states_.IsFullscreen(r) && Untouched(foreign, placed, ex_style);
    }));
    ASSERT_TRUE(game_.SetSignal(0, 0));
    EXPECT_TRUE(WaitForGame(GameState::Windowed));
    EXPECT_TRUE(Untouched(foreign, placed, ex_style));
}

struct Coordinates {
    const char* name;
    int left;
    int top;
};

// Where a minimized window sits, and beyond: as far as the window manager lets a window go.
const Coordinates kExtremes[] = {
    {"minimized", -32000, -32000}, {"far right", 30000, 30000},   {"far left", -30000, -30000},
    {"int max", INT_MAX, INT_MAX}, {"int min", INT_MIN, INT_MIN}, {"mixed", INT_MAX, INT_MIN},
};

struct ExtremeCase {
    const char* name;
    bool fullscreen;
};

class ExtremeSignalTest : public HostileTest, public ::testing::WithParamInterface<ExtremeCase> {};

// From the windowed game no coordinate asks for fullscreen; from the fullscreen game none asks
// for the window back, and none lets the manager put back a game window that was moved.
TEST_P(ExtremeSignalTest, DoNothing) {
    const bool fullscreen = GetParam().fullscreen;
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(fullscreen ? L"--signal=1,7" : L"--signal=0,7"));
    if (fullscreen) {
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
        ASSERT_TRUE(game_.MoveGame(40, 30));
        ASSERT_TRUE(WaitForGame([](const GameReading& r) { return r.window.left == 40; }));
    }
    const std::optional<GameReading> before = game_.Read();
    ASSERT_TRUE(before.has_value());
    const auto still = [&](const GameReading& r) {
        if (fullscreen) {
            return r.display.width == static_cast<int>(kFullscreenWidth) && r.window.left == 40 &&
                   r.window.top == 30 && !r.minimized;
        }
        return Unchanged(r, *before);
    };

    for (const Coordinates& at : kExtremes) {
        SCOPED_TRACE(at.name);
        ASSERT_TRUE(game_.SetSignal(at.left, at.top));
        ASSERT_TRUE(WaitForGame([](const GameReading& r) { return r.has_signal != 0; }));
        const RECT signal = Last().signal;
        std::printf("%s: asked for (%d,%d), the signal window went to (%ld,%ld)\n", at.name,
                    at.left, at.top, signal.left, signal.top);
        ASSERT_TRUE(signal.left != 0 && signal.left != 1 && signal.top != 0)
            << "the window manager put the signal where it means a request";
        EXPECT_TRUE(GameStays(still, 400));
    }

    // A window really minimized, wherever this window manager puts it.
    const HWND signal_window = FindProcessWindow(kGameClass, kSignalTitle, game_.Process().Id());
    ASSERT_NE(signal_window, nullptr);
    ShowWindow(signal_window, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(WaitForGame([](const GameReading& r) { return r.has_signal != 0; }));
    std::printf("minimized for real: the signal window sits at (%ld,%ld)\n", Last().signal.left,
                Last().signal.top);
    if (Last().signal.left != 0 && Last().signal.left != 1 && Last().signal.top != 0) {
        EXPECT_TRUE(GameStays(still, 400));
    }
    ShowWindow(signal_window, SW_SHOWNOACTIVATE);
    ShowWindow(signal_window, SW_HIDE);

    // The manager still answers a real request.
    ASSERT_TRUE(game_.SetSignal(fullscreen ? 0 : 1, 0));
    EXPECT_TRUE(WaitForGame(fullscreen ? GameState::Windowed : GameState::Fullscreen));
}

const ExtremeCase kExtremeCases[] = {
    {"FromWindowed", false},
    {"FromFullscreen", true},
};

INSTANTIATE_TEST_SUITE_P(Extremes, ExtremeSignalTest, ::testing::ValuesIn(kExtremeCases),
                         CaseName{});

}  // namespace
}  // namespace tolvera::wine
