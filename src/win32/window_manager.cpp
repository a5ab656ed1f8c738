/*
 * Carries out the portable window operations with user32, converting WindowHandle to HWND on the
 * way in and back on the way out. Nothing is remembered between calls, so a handle may name a
 * window that has since gone; the queries then answer zero or false. Show, Place and RefreshFrame
 * only ask for a change, while Answers does wait for the other thread, for a limited time.
 */
#include "win32/window_manager.h"

#include "core/identities.h"
#include "win32/hwnd.h"

namespace tolvera::win32 {

WindowHandle Win32WindowManager::FindTopLevel(const wchar_t* class_name, const wchar_t* title) {
    return FromHwnd(FindWindowW(class_name, title));
}

// The search starts behind `after`, or at the first child when it is zero, so passing each result
// back in walks through the matches until zero is returned.
WindowHandle Win32WindowManager::FindChild(WindowHandle parent, WindowHandle after,
                                           const wchar_t* class_name, const wchar_t* title) {
    return FromHwnd(FindWindowExW(ToHwnd(parent), ToHwnd(after), class_name, title));
}

// On failure `out` keeps what it held, so it may be read only after true.
bool Win32WindowManager::Info(WindowHandle window, WindowInfo& out) {
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    if (!GetWindowInfo(ToHwnd(window), &info)) {
        return false;
    }
    // Both rectangles are in screen coordinates, so their difference is the frame: a window left
    // of 100 with a client left of 108 has 8 pixels of frame there.
    const auto rect = [](const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; };
    out = WindowInfo{rect(info.rcWindow), rect(info.rcClient), info.dwStyle, info.dwExStyle};
    return true;
}

WindowHandle Win32WindowManager::WindowAbove(WindowHandle window) {
    return FromHwnd(GetWindow(ToHwnd(window), GW_HWNDPREV));
}

// Zero stands for a window that does not exist.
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

// Sees only windows of the calling thread's own message queue, unlike Foreground, which sees any
// program's.
WindowHandle Win32WindowManager::ActiveWindow() {
    return FromHwnd(GetActiveWindow());
}

void Win32WindowManager::Activate(WindowHandle window) {
    SetActiveWindow(ToHwnd(window));
}

// Windows may refuse this, and the refusal is not reported; a caller that depends on it has to ask
// Foreground.
void Win32WindowManager::BringToForeground(WindowHandle window) {
    SetForegroundWindow(ToHwnd(window));
}

// For a window of another thread the asynchronous forms hand the same request to that thread,
// which carries it out in the order it was asked, where the plain forms would wait for it.
void Win32WindowManager::Show(WindowHandle window, ShowCommand command) {
    ShowWindowAsync(ToHwnd(window), command == ShowCommand::Minimize ? SW_MINIMIZE : SW_RESTORE);
}

void Win32WindowManager::Place(WindowHandle window, ZOrder z, int x, int y, int cx, int cy) {
    // HWND_TOP raises the window without making it topmost or taking that away; only the two cases
    // below change it.
    HWND insert_after = HWND_TOP;
    if (z == ZOrder::TopMost) {
        insert_after = HWND_TOPMOST;
    } else if (z == ZOrder::NoTopMost) {
        insert_after = HWND_NOTOPMOST;
    }
    SetWindowPos(ToHwnd(window), insert_after, x, y, cx, cy, SWP_ASYNCWINDOWPOS);
}

int Win32WindowManager::Metric(SystemMetric metric) {
    return GetSystemMetrics(static_cast<int>(metric));
}

// SMTO_BLOCK: nothing sent to the manager meanwhile runs inside its tick.
bool Win32WindowManager::Answers(WindowHandle window) {
    // WM_NULL asks nothing of the window, so a reply shows only that its thread takes messages. A
    // silent window costs the caller up to one tick period, or less once Windows counts it as
    // hung.
    return SendMessageTimeoutW(ToHwnd(window), WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                               static_cast<UINT>(kTickPeriod.count()), nullptr) != 0;
}

// Replaces the whole style, so bits to be kept must be passed too. Windows goes on using the old
// frame until RefreshFrame is called.
void Win32WindowManager::SetStyle(WindowHandle window, std::uint32_t style) {
    SetWindowLongW(ToHwnd(window), GWL_STYLE, static_cast<LONG>(style));
}

void Win32WindowManager::SetExStyle(WindowHandle window, std::uint32_t ex_style) {
    SetWindowLongW(ToHwnd(window), GWL_EXSTYLE, static_cast<LONG>(ex_style));
}

// Position, size, order and activation all stay; SWP_FRAMECHANGED alone makes the window work out
// its frame and client area anew.
void Win32WindowManager::RefreshFrame(WindowHandle window) {
    SetWindowPos(ToHwnd(window), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                     SWP_ASYNCWINDOWPOS);
}

// Style bits and metric numbers pass between the portable code and Windows by plain casts, so they
// must be equal.
static_assert(kWsMaximizeBox == WS_MAXIMIZEBOX);
static_assert(kWsMinimizeBox == WS_MINIMIZEBOX);
static_assert(kWsThickFrame == WS_THICKFRAME);
static_assert(kWsSysMenu == WS_SYSMENU);
static_assert(kWsCaption == WS_CAPTION);
static_assert(kWsPopup == WS_POPUP);
static_assert(kWsExWindowEdge == WS_EX_WINDOWEDGE);
static_assert(kWsExClientEdge == WS_EX_CLIENTEDGE);
static_assert(kWsMaximize == WS_MAXIMIZE);
static_assert(kWsVisible == WS_VISIBLE);
static_assert(kWsMinimize == WS_MINIMIZE);
static_assert(kWsExTopmost == WS_EX_TOPMOST);
static_assert(static_cast<int>(SystemMetric::CxScreen) == SM_CXSCREEN);
static_assert(static_cast<int>(SystemMetric::CyScreen) == SM_CYSCREEN);
static_assert(static_cast<int>(SystemMetric::CyCaption) == SM_CYCAPTION);
static_assert(static_cast<int>(SystemMetric::CxDlgFrame) == SM_CXDLGFRAME);
static_assert(static_cast<int>(SystemMetric::CyDlgFrame) == SM_CYDLGFRAME);

}  // namespace tolvera::win32
