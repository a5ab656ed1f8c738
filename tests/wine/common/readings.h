// Readings of the display and of a window, as the program that calls them sees them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/standin_protocol.h"

namespace tolvera::wine {

DisplayReading ReadDisplay();
// signal may be null.
GameReading ReadGame(HWND game, HWND signal);

ManagerReading ReadManager();

// The game's signal as the panel names it, e.g. "(1,0): fullscreen, re-placement allowed".
std::wstring DescribeSignal(POINT signal);

// The fields in which `after` differs from `before`, one text each in the words of Describe;
// the signal is left out, since only the game itself moves it.
std::vector<std::wstring> Changes(const GameReading& before, const GameReading& after);
std::vector<std::wstring> Changes(const ManagerReading& before, const ManagerReading& after);

// The windowed placement of a window with a fixed frame and a caption, from the frame and
// caption metrics: outer top-left at (100, 100), an 800 x 600 client area.
RECT WindowedPlacement();

int Width(const RECT& rect);
int Height(const RECT& rect);
std::wstring Describe(const RECT& rect);
std::wstring Describe(const DisplayReading& display);
// One line: display, placement, z-order band, show state, foreground.
std::wstring Describe(const GameReading& reading);
std::wstring Describe(const ManagerReading& manager);
std::wstring DescribeWindow(std::uint64_t window);

}  // namespace tolvera::wine
