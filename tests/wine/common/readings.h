// Readings of the display and of a window, as the program that calls them sees them.
#pragma once

#include <windows.h>

#include <string>

#include "common/standin_protocol.h"

namespace tolvera::wine {

DisplayReading ReadDisplay();
// signal may be null.
GameReading ReadGame(HWND game, HWND signal);

// The game window's fullscreen placement from the frame and caption metrics.
RECT FullscreenPlacement();
// The windowed placement: outer top-left at (100, 100), the same outer size.
RECT WindowedPlacement();

int Width(const RECT& rect);
int Height(const RECT& rect);
std::wstring Describe(const RECT& rect);
std::wstring Describe(const DisplayReading& display);
// One line: display, placement, z-order band, show state, foreground.
std::wstring Describe(const GameReading& reading);

}  // namespace tolvera::wine
