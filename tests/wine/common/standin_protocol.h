// How tests drive the stand-in game: messages sent to its game window, and shared blocks in
// which it leaves what it read of its own windows and of the display, and what its workbench
// panel shows.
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
    // wParam: a WorkbenchCommand, carried out as the workbench's button for it is; lParam: for
    // kCommandSwitchAway, how many ms the other window keeps the foreground (0: the button's
    // 2 s, negative: until kCommandComeBack). Returns 1 when carried out.
    kStandinCommand,
    // Fills the panel block with a fresh PanelReading; returns its sequence number.
    kStandinReadPanel,
    // SetActiveWindow on the game window; returns 1 when the game window is then its thread's
    // active window and not the foreground window.
    kStandinActivate,
    // Posted, not sent: the game's thread stops answering for wParam ms, as a game that hangs
    // inside a message does; with lParam 1 it first asks for its window (signal left 0).
    kStandinHang,
};

enum WorkbenchCommand : WPARAM {
    kCommandFullscreen = 1,      // signal left 1, top kept
    kCommandWindowed,            // signal left 0, top kept
    kCommandAllowReplacement,    // signal top 0, left kept
    kCommandForbidReplacement,   // signal top kForbiddenTop, left kept
    kCommandSwitchAway,          // another window of the stand-in takes the foreground
    kCommandComeBack,            // the game window takes it back
    kCommandClose,               // as kStandinClose
    kCommandRestoreAndComeBack,  // SW_RESTORE, as its taskbar button does; then kCommandComeBack
};

// The signal's top while re-placement is forbidden: any value but 0 would do. With the top at
// 0 the manager brings the game window to the foreground in every tick while it is in front;
// Wine grants that to any process, so another window that takes the foreground can lose the
// race: tests that switch away keep the top here.
inline constexpr int kForbiddenTop = 7;
inline constexpr int kDefaultAwayMs = 2000;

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
    // The messages that reached the game window's procedure so far while InSendMessage() was
    // true, the stand-in's own messages above and what they make it do left out. Under Wine
    // another process's SetWindowPos, ShowWindow or SetForegroundWindow on the game window
    // makes the game's thread handle an internal message, inside which WM_WINDOWPOSCHANGING
    // and the like reach the procedure.
    std::uint32_t sent_messages = 0;
};

inline std::wstring StandinBlockName(DWORD process_id) {
    return L"Local\\TolveraStandin.Reading." + std::to_wstring(process_id);
}

// The manager as any other program sees it: its main window and its single-instance mutex.
struct ManagerReading {
    std::int32_t found = 0;  // a TMainForm window titled TolveraGameManager
    std::uint64_t window = 0;
    std::uint32_t process_id = 0;
    std::int32_t visible = 0;
    std::int32_t mutex_held = 0;
    friend bool operator==(const ManagerReading&, const ManagerReading&) = default;
};

enum TimelineKind : std::int32_t { kTimelineNote, kTimelineRequest, kTimelineChange };

struct TimelineEntry {
    std::uint32_t since_start_ms = 0;
    std::int32_t since_request_ms = -1;  // -1 before the first request
    std::int32_t kind = kTimelineNote;
    wchar_t text[124] = {};
};

// What the workbench's panel shows, read inside the stand-in's process.
struct PanelReading {
    std::uint32_t sequence = 0;
    GameReading game;
    ManagerReading manager;
    std::uint64_t game_window = 0;
    std::uint64_t signal_window = 0;
    std::int32_t away = 0;      // the stand-in's other window is up
    std::uint32_t paints = 0;   // the game window's paints so far
    std::uint32_t entries = 0;  // timeline entries so far
    TimelineEntry last[12]{};   // the newest entries, oldest first; min(entries, 12) of them
};

inline std::wstring StandinPanelBlockName(DWORD process_id) {
    return L"Local\\TolveraStandin.Panel." + std::to_wstring(process_id);
}

}  // namespace tolvera::wine
