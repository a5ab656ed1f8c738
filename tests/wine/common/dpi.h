// DPI awareness as the test programs set and read it: the stand-in's own, as a game declares it,
// a window's and another process's, and readings made on a thread switched to another
// awareness, as the manager reads. Every function is looked up at run time.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace tolvera::wine {

enum class DpiKind { Unaware, System, PerMonitor, PerMonitorV2 };

// "DPI-unaware (Windows scales it)", "system DPI-aware", ...
std::wstring Describe(DpiKind kind);
// The names of --dpi=: unaware, system, per-monitor, per-monitor-v2.
std::optional<DpiKind> ParseDpiKind(const std::wstring& name);
const wchar_t* OptionName(DpiKind kind);

// This process's awareness, as a game sets it before its first window: with
// SetProcessDpiAwarenessContext (10 1703 and later), else SetProcessDpiAwareness (8.1, v2 as
// per-monitor), else SetProcessDPIAware (Vista, any awareness as system); false where refused.
bool TakeProcessAwareness(DpiKind kind);
// The awareness `window` was created with; empty before Windows 10 1607.
std::optional<DpiKind> WindowAwareness(HWND window);
// GetProcessDpiAwareness, v2 read as per-monitor; empty before Windows 8.1.
std::optional<DpiKind> ProcessAwareness(HANDLE process);
// What `read` gives on this thread switched to `window`'s context, or to `kind`; empty where a
// thread cannot switch (before Windows 10 1607).
std::optional<std::wstring> ReadInContextOf(HWND window, const std::function<std::wstring()>& read);
std::optional<std::wstring> ReadAs(DpiKind kind, const std::function<std::wstring()>& read);

}  // namespace tolvera::wine
