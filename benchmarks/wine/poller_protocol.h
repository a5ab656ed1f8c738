// How the driver finds the reference poller and tells its switcher what to do.
#pragma once

#include <windows.h>

namespace tolvera::bench {

// The class and the title of the poller's window, which it creates once its state stands.
inline constexpr const wchar_t* kPollerClass = L"TolveraBenchPoller";

// The switcher's commands, posted by the driver.
inline constexpr UINT kGoFullscreen = WM_APP + 1;
inline constexpr UINT kGoWindowed = WM_APP + 2;
inline constexpr UINT kHide = WM_APP + 3;
inline constexpr UINT kShow = WM_APP + 4;

}  // namespace tolvera::bench
