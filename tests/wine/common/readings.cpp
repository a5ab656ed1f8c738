/*
 * Takes snapshots of the display, a game window and the manager through Win32 queries, and words
 * them, or the differences between two of them, as text. ReadGame embeds a ReadDisplay result, and
 * the Changes overloads borrow wording from the Describe overloads. No state is kept between
 * calls, so a caller that wants differences holds the earlier reading itself. The queries run one
 * after another, so a reading taken while windows move can mix two moments.
 */
#include "common/readings.h"

#include <cstdio>

#include "common/handles.h"
#include "core/identities.h"

namespace tolvera::wine {

// If the mode query fails, width, height, bpp and refresh stay 0, while the screen metrics are
// still filled in.
DisplayReading ReadDisplay() {
    DisplayReading display;
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        display.width = static_cast<std::int32_t>(mode.dmPelsWidth);
        display.height = static_cast<std::int32_t>(mode.dmPelsHeight);
        display.bpp = static_cast<std::int32_t>(mode.dmBitsPerPel);
        display.refresh = static_cast<std::int32_t>(mode.dmDisplayFrequency);
    }
    display.screen_cx = GetSystemMetrics(SM_CXSCREEN);
    display.screen_cy = GetSystemMetrics(SM_CYSCREEN);
    return display;
}

GameReading ReadGame(HWND game, HWND signal) {
    GameReading reading;
    reading.display = ReadDisplay();
    GetWindowRect(game, &reading.window);
    RECT client{};
    GetClientRect(game, &client);
    // GetClientRect gives (0,0) to (width,height); a count of 2 maps both corners, so an 800 x 600
    // area whose corner is at screen (103,122) becomes (103,122) to (903,722).
    MapWindowPoints(game, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    reading.client = client;
    // A signal window destroyed meanwhile counts as none: has_signal stays 0 and the rectangle all
    // zero.
    if (signal != nullptr && IsWindow(signal)) {
        reading.has_signal = 1;
        GetWindowRect(signal, &reading.signal);
    }
    reading.style = static_cast<std::uint32_t>(GetWindowLongW(game, GWL_STYLE));
    reading.ex_style = static_cast<std::uint32_t>(GetWindowLongW(game, GWL_EXSTYLE));
    reading.topmost = (reading.ex_style & WS_EX_TOPMOST) != 0 ? 1 : 0;
    reading.minimized = IsIconic(game) ? 1 : 0;
    reading.visible = IsWindowVisible(game) ? 1 : 0;
    reading.foreground = GetForegroundWindow() == game ? 1 : 0;
    return reading;
}

ManagerReading ReadManager() {
    ManagerReading manager;
    if (HWND window = FindWindowW(kMainFormClass, kMainFormTitle); window != nullptr) {
        DWORD process_id = 0;
        GetWindowThreadProcessId(window, &process_id);
        manager.found = 1;
        manager.window = reinterpret_cast<std::uintptr_t>(window);
        manager.process_id = process_id;
        manager.visible = IsWindowVisible(window) ? 1 : 0;
    }
    // Opening never creates the mutex, so asking cannot itself take the name, and the handle is
    // closed again on return. A non-null handle shows that the mutex exists, not that a thread
    // owns it.
    const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutexName));
    manager.mutex_held = mutex != nullptr ? 1 : 0;
    return manager;
}

// Any x other than 0 and 1 reads as no request, and any y other than 0 as forbidden: (1,7) gives
// "(1,7): fullscreen, re-placement forbidden".
std::wstring DescribeSignal(POINT signal) {
    std::wstring text =
        L"(" + std::to_wstring(signal.x) + L"," + std::to_wstring(signal.y) + L"): ";
    text += signal.x == 1 ? L"fullscreen" : (signal.x == 0 ? L"windowed" : L"no request");
    text += signal.y == 0 ? L", re-placement allowed" : L", re-placement forbidden";
    return text;
}

std::vector<std::wstring> Changes(const GameReading& before, const GameReading& after) {
    std::vector<std::wstring> changes;
    // All six fields count, so a change in screen_cx or screen_cy alone adds an entry too, though
    // its text shows only the mode.
    if (before.display != after.display) {
        changes.push_back(L"display " + Describe(after.display));
    }
    if (!EqualRect(&before.window, &after.window)) {
        changes.push_back(L"window " + Describe(after.window));
    }
    if (!EqualRect(&before.client, &after.client)) {
        changes.push_back(L"client " + Describe(after.client));
    }
    if (before.topmost != after.topmost) {
        changes.emplace_back(after.topmost ? L"topmost" : L"not topmost");
    }
    if (before.minimized != after.minimized) {
        changes.emplace_back(after.minimized ? L"minimized" : L"no longer minimized");
    }
    if (before.visible != after.visible) {
        changes.emplace_back(after.visible ? L"shown" : L"hidden");
    }
    if (before.foreground != after.foreground) {
        changes.emplace_back(after.foreground ? L"foreground" : L"background");
    }
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; testing for non-zero would take a plain
    // border for a caption.
    const bool caption_before = (before.style & WS_CAPTION) == WS_CAPTION;
    const bool caption_after = (after.style & WS_CAPTION) == WS_CAPTION;
    if (caption_before != caption_after) {
        changes.emplace_back(caption_after ? L"caption back" : L"no caption");
    }
    return changes;
}

std::vector<std::wstring> Changes(const ManagerReading& before, const ManagerReading& after) {
    if (before == after) {
        return {};
    }
    return {L"manager " + Describe(after)};
}

// The frame counts on both sides, the caption once: with a 3-pixel frame and a 19-pixel caption,
// right is 100 + 800 + 6 = 906 and bottom is 100 + 600 + 6 + 19 = 725.
RECT WindowedPlacement() {
    const int frame_cx = GetSystemMetrics(SM_CXDLGFRAME);
    const int frame_cy = GetSystemMetrics(SM_CYDLGFRAME);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    return RECT{kWindowedX, kWindowedY, kWindowedX + kClientWidth + 2 * frame_cx,
                kWindowedY + kClientHeight + 2 * frame_cy + caption};
}

int Width(const RECT& rect) {
    return rect.right - rect.left;
}
int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

std::wstring Describe(const RECT& rect) {
    wchar_t text[64];
    std::swprintf(text, 64, L"(%ld,%ld) %dx%d", rect.left, rect.top, Width(rect), Height(rect));
    return text;
}

std::wstring Describe(const DisplayReading& display) {
    wchar_t text[64];
    std::swprintf(text, 64, L"%dx%dx%d %d Hz", display.width, display.height, display.bpp,
                  display.refresh);
    return text;
}

std::wstring Describe(const GameReading& reading) {
    std::wstring line = L"display " + Describe(reading.display) + L", window " +
                        Describe(reading.window) + L", client " + Describe(reading.client);
    line += reading.topmost ? L", topmost" : L", not topmost";
    if (reading.minimized) {
        line += L", minimized";
    }
    if (!reading.visible) {
        line += L", hidden";
    }
    line += reading.foreground ? L", foreground" : L", background";
    if ((reading.style & WS_CAPTION) != WS_CAPTION) {
        line += L", no caption";
    }
    return line;
}

std::wstring DescribeWindow(std::uint64_t window) {
    wchar_t text[32];
    std::swprintf(text, 32, L"0x%08llx", static_cast<unsigned long long>(window));
    return text;
}

// The mutex is reported apart from the window, so "not running, mutex held" can appear when the
// mutex exists but no main window is found.
std::wstring Describe(const ManagerReading& manager) {
    std::wstring text;
    if (manager.found) {
        text = L"running: window " + DescribeWindow(manager.window) + L", pid " +
               std::to_wstring(manager.process_id) + (manager.visible ? L", VISIBLE" : L", hidden");
    } else {
        text = L"not running";
    }
    if (manager.mutex_held) {
        text += L", mutex held";
    }
    return text;
}

}  // namespace tolvera::wine
