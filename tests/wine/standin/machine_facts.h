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

// Read with the game window `game` windowed and the manager running as process `manager`, a
// handle with PROCESS_QUERY_INFORMATION access (null when there is none); one fact per line
// of the report.
std::vector<Fact> MachineFacts(HWND game, HANDLE manager);

// The top-left corner of the game's signal window as the check reads it and as the manager,
// with its DPI awareness, would: the manager reads a request from it.
std::wstring SignalReadings(HWND signal, HANDLE manager);

// The monitor that shows `window`, by its device name, rectangle and scale.
std::wstring DescribeMonitorOf(HWND window);

}  // namespace tolvera::wine
