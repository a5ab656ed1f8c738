// How tests drive the stand-in game: messages sent to its game window, and a shared block in
// which it leaves what it read of its own windows and of the display.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tolvera::wine {

enum StandinMessage : UINT {
    // wParam, lParam: the signal window's new left and top (signed).
    kStandinSetSignal = WM_APP + 1,
    // SetForegroundWindow on the game window; returns its result.
    kStandinTakeForeground,
    // Fills the shared block with a fresh GameReading; returns its sequence number.
    kStandinRead,
    // wParam, lParam: the game window's new outer left and top; size and z-order kept.
    kStandinMoveGame,
    // Destroys both windows; the stand-in then exits with code 0.
    kStandinClose,
};

struct DisplayReading {
    std::int32_t width = 0;  // EnumDisplaySettingsW(ENUM_CURRENT_SETTINGS)
    std::int32_t height = 0;
    std::int32_t bpp = 0;
    std::int32_t refresh = 0;
    std::int32_t screen_cx = 0;  // GetSystemMetrics(SM_CXSCREEN)
    std::int32_t screen_cy = 0;
    friend bool operator==(const DisplayReading&, const DisplayReading&) = default;
};

// What the game itself sees, read inside the game's process.
struct GameReading {
    std::uint32_t sequence = 0;
    DisplayReading display;
    RECT window{};  // GetWindowRect
    RECT client{};  // GetClientRect mapped to screen coordinates
    RECT signal{};  // the signal window's GetWindowRect; all zero without one
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    std::int32_t has_signal = 0;
    std::int32_t topmost = 0;     // WS_EX_TOPMOST
    std::int32_t minimized = 0;   // IsIconic
    std::int32_t visible = 0;     // IsWindowVisible
    std::int32_t foreground = 0;  // GetForegroundWindow() is the game window
};

inline std::wstring StandinBlockName(DWORD process_id) {
    return L"Local\\TolveraStandin.Reading." + std::to_wstring(process_id);
}

}  // namespace tolvera::wine
