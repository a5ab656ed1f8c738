#include "common/readings.h"

#include <cstdio>

#include "core/identities.h"

namespace tolvera::wine {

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
    MapWindowPoints(game, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    reading.client = client;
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

RECT FullscreenPlacement() {
    const int frame_cx = GetSystemMetrics(SM_CXDLGFRAME);
    const int frame_cy = GetSystemMetrics(SM_CYDLGFRAME);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const LONG left = -frame_cx;
    const LONG top = -(frame_cy + caption);
    return RECT{left, top, left + kClientWidth + 2 * frame_cx,
                top + kClientHeight + 2 * frame_cy + caption};
}

RECT WindowedPlacement() {
    const RECT full = FullscreenPlacement();
    return RECT{kWindowedX, kWindowedY, kWindowedX + Width(full), kWindowedY + Height(full)};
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

}  // namespace tolvera::wine
