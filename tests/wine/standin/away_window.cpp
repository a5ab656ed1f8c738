/*
 * Shows a topmost window that takes the foreground from the game and gives it back through the
 * come_back_ callback. Register must succeed before Show, which makes the window on first use,
 * centres it over the game's monitor and starts a short timer. Each tick runs Watch, which ends
 * the stay when its time is up, retakes the foreground early on, and repaints the countdown.
 * Clicks, keys and closing end in the same callback, which comes back to Hide.
 */
#include "standin/away_window.h"

#include <cwchar>
#include <iterator>
#include <string>

#include "standin/gdi.h"
#include "standin/window_class.h"

namespace tolvera::wine {
namespace {

constexpr const wchar_t* kAwayClass = L"TolveraStandinAway";
constexpr const wchar_t* kAwayTitle = L"Another window";
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchPeriodMs = 20;
// A manager tick that began before the switch may still bring the game to the front.
constexpr ULONGLONG kInsistMs = 500;
constexpr int kWidth = 460;
constexpr int kHeight = 150;

}  // namespace

bool AwayWindow::Register(HINSTANCE instance) {
    instance_ = instance;
    return RegisterWindowClass(
        instance, kAwayClass,
        &ObjectWindowProc<AwayWindow, &AwayWindow::Window, &AwayWindow::Handle>);
}

LRESULT AwayWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_KEYDOWN:
        // WM_CLOSE is answered here because DefWindowProcW would destroy the window, which Show
        // means to reuse.
        case WM_CLOSE:
            come_back_();
            return 0;
        case WM_TIMER:
            if (wParam == kWatchTimer) {
                Watch();
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so erasing first would only flicker at
            // every tick.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_.get(), message, wParam, lParam);
}

bool AwayWindow::Show(HWND game, int away_ms) {
    if (!window_) {
        window_.reset(CreateWindowExW(WS_EX_TOPMOST, kAwayClass, kAwayTitle, WS_POPUP | WS_CAPTION,
                                      0, 0, kWidth, kHeight, nullptr, nullptr, instance_, this));
        if (!window_) {
            return false;
        }
    }
    game_ = game;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(game, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& screen = monitor.rcMonitor;
    SetWindowPos(window_.get(), HWND_TOPMOST, (screen.left + screen.right - kWidth) / 2,
                 (screen.top + screen.bottom - kHeight) / 2, 0, 0, SWP_NOSIZE);
    up_ = true;
    since_ = GetTickCount64();
    until_.reset();
    // With 3000 ms at tick count 10000, until_ is 13000; a negative away_ms leaves it empty and
    // Watch sets no end.
    if (away_ms >= 0) {
        until_ = since_ + static_cast<ULONGLONG>(away_ms);
    }
    ShowWindow(window_.get(), SW_SHOWNORMAL);
    const bool taken = SetForegroundWindow(window_.get()) != FALSE;
    // The timer starts even when the foreground was refused, so that Watch can try again.
    SetTimer(window_.get(), kWatchTimer, kWatchPeriodMs, nullptr);
    return taken;
}

void AwayWindow::Hide() {
    up_ = false;
    until_.reset();
    if (window_) {
        KillTimer(window_.get(), kWatchTimer);
        ShowWindow(window_.get(), SW_HIDE);
    }
}

void AwayWindow::Watch() {
    // A WM_TIMER already in the queue survives KillTimer, so a tick can still arrive after Hide.
    if (!up_) {
        KillTimer(window_.get(), kWatchTimer);
        return;
    }
    const ULONGLONG now = GetTickCount64();
    if (until_.has_value() && now >= *until_) {
        come_back_();
        return;
    }
    // Once the game is minimised the switch has happened and there is nothing to win back.
    if (now - since_ < kInsistMs && GetForegroundWindow() != window_.get() && !IsIconic(game_)) {
        SetForegroundWindow(window_.get());
    }
    InvalidateRect(window_.get(), nullptr, FALSE);
}

void AwayWindow::Paint() {
    const PaintDc paint(window_.get());
    RECT client{};
    GetClientRect(window_.get(), &client);
    const UniqueBrush background(CreateSolidBrush(RGB(236, 236, 228)));
    FillRect(paint.get(), &client, background.get());
    std::wstring text = L"Another window has the foreground.\n\n";
    if (until_.has_value()) {
        const ULONGLONG now = GetTickCount64();
        // The times are unsigned: past the end, a plain subtraction would wrap to a huge number
        // instead of 0.
        const ULONGLONG left = *until_ > now ? *until_ - now : 0;
        wchar_t seconds[32];
        std::swprintf(seconds, std::size(seconds), L"%.1f s", static_cast<double>(left) / 1000.0);
        text +=
            L"The game takes it back in " + std::wstring(seconds) + L",\nor when you click here.";
    } else {
        text += L"Click here to give it back to the game.";
    }
    SetBkMode(paint.get(), TRANSPARENT);
    SetTextColor(paint.get(), RGB(24, 32, 48));
    const Selection font(paint.get(), GetStockObject(DEFAULT_GUI_FONT));
    InflateRect(&client, -16, -14);
    DrawTextW(paint.get(), text.c_str(), -1, &client, DT_LEFT | DT_TOP | DT_NOPREFIX);
}

}  // namespace tolvera::wine
