/*
 * Builds the starting desktop with fixed rectangles, titles and process ids, one helper per
 * window, and keeps the handles in GameDesk for tests to act on.
 */
#include "sim/game_desk.h"

#include "core/identities.h"

namespace tolvera::sim {

Taskbar AddTaskbar(SimWindowManager& windows) {
    Taskbar taskbar;
    taskbar.bar = windows.AddWindow(
        {"taskbar", kTaskbarClass, L"", kShellProcess, {0, 994, 1280, 1024}, true, true});
    // The bar has to exist first, as its handle is the parent. The button's rectangle uses the
    // same coordinates as the bar's, both with top 994.
    taskbar.start = windows.AddChild(
        taskbar.bar, {"start", kStartButtonClass, L"Start", kShellProcess, {0, 994, 48, 1024}});
    return taskbar;
}

WindowHandle AddOtherWindow(SimWindowManager& windows, const Rect& rect) {
    return windows.AddWindow({"other", L"Notepad", L"notes.txt - Notepad", kOtherProcess, rect});
}

WindowHandle AddSignalWindow(SimWindowManager& windows, const Rect& rect) {
    return windows.AddWindow({"signal", kGameClass, kSignalTitle, kGameProcess, rect});
}

WindowHandle AddGameWindow(SimWindowManager& windows) {
    return windows.AddWindow({"game", kGameClass, kGameTitle, kGameProcess, {100, 100, 906, 724}});
}

// Creation order sets the stacking, so the game comes last, above its signal window, before it is
// made the foreground window.
GameDesk::GameDesk(Sim& sim, const Rect& signal_rect) : windows(sim.windows) {
    const Taskbar bar = AddTaskbar(windows);
    taskbar = bar.bar;
    start_button = bar.start;
    other = AddOtherWindow(windows, {50, 50, 650, 450});
    signal = AddSignalWindow(windows, signal_rect);
    game = AddGameWindow(windows);
    windows.SetForegroundWindow(game);
}

}  // namespace tolvera::sim
