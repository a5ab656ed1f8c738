// What the field check records about the machine it runs on: the facts behind the ways in which
// Windows may differ from the Wine that the tests run in (version, DPI, screen size, window
// frames, monitors, timer resolution).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tolvera::wine {

struct Fact {
    std::wstring name;
    std::wstring value;
};

// Read with the game window `game` and its signal window `signal` windowed and the manager running
// as process `manager`, a handle with PROCESS_QUERY_INFORMATION access (null when there is none);
// one fact per line of the report.
std::vector<Fact> MachineFacts(HWND game, HWND signal, HANDLE manager);

// The top-left corner of the game's signal window as the game reads it, as the manager reads it
// (a request), and in the screen's pixels, and whether the first two agree.
std::wstring SignalReadings(HWND signal, HANDLE manager);

// The monitor that shows `window`, by its device name, rectangle and scale.
std::wstring DescribeMonitorOf(HWND window);

}  // namespace tolvera::wine
