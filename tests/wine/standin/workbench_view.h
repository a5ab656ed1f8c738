// The workbench drawn on the game window's client area by its layout: buttons, the panel of
// what the game sees and the timeline; and what its buttons and keys do. The game window's
// handlers of keys, clicks and painting (StandinGame's) are defined beside them.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "common/standin_protocol.h"
#include "common/workbench_layout.h"

namespace tolvera::wine {

// The re-placement button toggles, so its command depends on the signal's top.
WorkbenchCommand CommandFor(WorkbenchButton button, POINT signal);
std::optional<WorkbenchButton> ButtonForKey(WPARAM virtual_key);

struct WorkbenchState {
    GameReading game;
    ManagerReading manager;
    HWND game_window = nullptr;
    DWORD game_process = 0;
    HWND signal_window = nullptr;
    POINT signal{};
    bool away = false;
    std::vector<TimelineEntry> entries;  // oldest first
};

// Draws the whole client area (`client`, from GetClientRect): the picture, and beyond it what
// a client area larger than the picture shows.
void PaintWorkbench(HDC dc, const RECT& client, const WorkbenchState& state);

}  // namespace tolvera::wine
