#include "win32/window_manager.h"

#include "win32/hwnd.h"

namespace tolvera::win32 {

WindowHandle Win32WindowManager::FindTopLevel(const wchar_t* class_name, const wchar_t* title) {
    return FromHwnd(FindWindowW(class_name, title));
}

WindowHandle Win32WindowManager::FindChild(WindowHandle parent, WindowHandle after,
                                           const wchar_t* class_name, const wchar_t* title) {
    return FromHwnd(FindWindowExW(ToHwnd(parent), ToHwnd(after), class_name, title));
}

bool Win32WindowManager::Info(WindowHandle window, WindowInfo& out) {
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    if (!GetWindowInfo(ToHwnd(window), &info)) {
        return false;
    }
    const auto rect = [](const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; };
    out = WindowInfo{rect(info.rcWindow), rect(info.rcClient), info.dwStyle, info.dwExStyle};
    return true;
}

WindowHandle Win32WindowManager::WindowAbove(WindowHandle window) {
    return FromHwnd(GetWindow(ToHwnd(window), GW_HWNDPREV));
}

std::uint32_t Win32WindowManager::WindowProcess(WindowHandle window) {
    DWORD process = 0;
    if (GetWindowThreadProcessId(ToHwnd(window), &process) == 0) {
        return 0;
    }
    return process;
}

WindowHandle Win32WindowManager::Foreground() {
    return FromHwnd(GetForegroundWindow());
}

WindowHandle Win32WindowManager::ActiveWindow() {
    return FromHwnd(GetActiveWindow());
}

void Win32WindowManager::Activate(WindowHandle window) {
    SetActiveWindow(ToHwnd(window));
}

void Win32WindowManager::BringToForeground(WindowHandle window) {
    SetForegroundWindow(ToHwnd(window));
}

void Win32WindowManager::Show(WindowHandle window, ShowCommand command) {
    ShowWindow(ToHwnd(window), command == ShowCommand::Minimize ? SW_MINIMIZE : SW_RESTORE);
}

void Win32WindowManager::Place(WindowHandle window, ZOrder z, int x, int y, int cx, int cy) {
    HWND insert_after = HWND_TOP;
    if (z == ZOrder::TopMost) {
        insert_after = HWND_TOPMOST;
    } else if (z == ZOrder::NoTopMost) {
        insert_after = HWND_NOTOPMOST;
    }
    SetWindowPos(ToHwnd(window), insert_after, x, y, cx, cy, 0);
}

int Win32WindowManager::Metric(SystemMetric metric) {
    return GetSystemMetrics(static_cast<int>(metric));
}

static_assert(kWsMaximize == WS_MAXIMIZE);
static_assert(kWsVisible == WS_VISIBLE);
static_assert(kWsMinimize == WS_MINIMIZE);
static_assert(kWsExTopmost == WS_EX_TOPMOST);
static_assert(static_cast<int>(SystemMetric::CxScreen) == SM_CXSCREEN);
static_assert(static_cast<int>(SystemMetric::CyCaption) == SM_CYCAPTION);
static_assert(static_cast<int>(SystemMetric::CxDlgFrame) == SM_CXDLGFRAME);
static_assert(static_cast<int>(SystemMetric::CyDlgFrame) == SM_CYDLGFRAME);

}  // namespace tolvera::win32
