/*
 * Gathers facts about the machine, the screen and the game's windows as ready text for the report.
 * MachineFacts calls one describer after another and returns their strings in report order;
 * SignalReadings and DescribeMonitorOf give single readings on their own. Functions that some
 * Windows versions lack are looked up at run time, and where a lookup fails the text says so,
 * falls back or leaves the detail out. Readings that depend on DPI awareness are passed as
 * callables to ReadInContextOf or ReadAs, and an empty optional means that the reading could not
 * be made.
 */
#include "standin/machine_facts.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>

#include "common/dpi.h"
#include "common/handles.h"
#include "common/process.h"
#include "common/readings.h"
#include "common/system_library.h"
#include "core/identities.h"
#include "standin/gdi.h"

namespace tolvera::wine {
namespace {

// As in shellscalingapi.h, winuser.h and dwmapi.h, which the check does not include for these
// alone.
using GetDpiForMonitorFunction = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
using GetDpiForSystemFunction = UINT WINAPI();
using DwmGetWindowAttributeFunction = HRESULT WINAPI(HWND, DWORD, void*, DWORD);
using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOW*);
using NtQueryTimerResolutionFunction = LONG WINAPI(ULONG*, ULONG*, ULONG*);
using WineGetVersionFunction = const char* CDECL();
constexpr DWORD kExtendedFrameBounds = 9;  // DWMWA_EXTENDED_FRAME_BOUNDS
constexpr int kEffectiveDpi = 0;           // MDT_EFFECTIVE_DPI

const SystemLibrary& Shcore() {
    static const SystemLibrary library(L"shcore.dll");
    return library;
}

const SystemLibrary& Dwmapi() {
    static const SystemLibrary library(L"dwmapi.dll");
    return library;
}

// The text must fit in 255 characters and the terminator. The values pass as C variadic arguments,
// so each must match its format exactly: a string goes in as a wchar_t pointer with %ls, not as a
// std::wstring.
std::wstring Printf(const wchar_t* format, auto... values) {
    wchar_t text[256];
    std::swprintf(text, std::size(text), format, values...);
    return text;
}

std::wstring WindowsVersion() {
    std::wstring text = L"unknown";
    // GetVersionExW tells a program without a manifest that Windows is 8, whatever it is.
    if (auto* get_version = FindLoaded<RtlGetVersionFunction>(L"ntdll.dll", "RtlGetVersion")) {
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof(info);
        if (get_version(&info) == 0) {
            text = Printf(L"%lu.%lu build %lu", info.dwMajorVersion, info.dwMinorVersion,
                          info.dwBuildNumber);
            if (info.szCSDVersion[0] != L'\0') {
                text += L" " + std::wstring(info.szCSDVersion);
            }
        }
    }
    if (auto* wine = FindLoaded<WineGetVersionFunction>(L"ntdll.dll", "wine_get_version")) {
        text += L", under Wine " + Widen(wine());
    }
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    // The pointer size gives the check's own bitness. The WOW64 flag matters to a 32-bit check
    // alone: when set, the Windows beneath is 64-bit.
    text += sizeof(void*) == 4 ? (wow64 ? L"; the check is 32-bit, on 64-bit Windows"
                                        : L"; the check is 32-bit, on 32-bit Windows")
                               : L"; the check is 64-bit";
    return text;
}

// GetSystemMetrics answers in the coordinates of the calling thread, so this function gives
// different sizes when run in another awareness: a 1920x1080 screen at 150 % reads 1280x720 to an
// unaware thread (1920 / 1.5 and 1080 / 1.5).
std::wstring ScreenSize() {
    return Printf(L"%dx%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

std::wstring DescribeOr(const std::optional<DpiKind>& kind, const wchar_t* unknown) {
    return kind.has_value() ? Describe(*kind) : unknown;
}

// The manager's main window: from Windows 10 1607 on its ticks run in its coordinates.
HWND ManagerWindow() {
    return FindWindowW(kMainFormClass, kMainFormTitle);
}

// What `read` gives as the manager reads: from Windows 10 1607 on in its main window's
// coordinates, on 8.1 to 10 1511 in its process's awareness (which the check can take only where
// it is the check's own), before 8.1 as an unaware program.
std::optional<std::wstring> AsTheManagerReads(HANDLE manager,
                                              const std::function<std::wstring()>& read) {
    // An awareness that can be read means that Windows keeps one per window, so this thread can
    // borrow the manager's coordinates for the reading.
    if (const HWND window = ManagerWindow(); window != nullptr && WindowAwareness(window)) {
        return ReadInContextOf(window, read);
    }
    const std::optional<DpiKind> own = ProcessAwareness(GetCurrentProcess());
    if (!own.has_value()) {
        // Without awareness per process the manager counts as unaware. The check's own reading
        // stands for the manager's only while the check is unaware too; an aware check returns
        // nothing rather than a number in other coordinates.
        return IsProcessDPIAware() ? std::nullopt : std::optional(read());
    }
    // Two optionals are compared: a manager's awareness that cannot be read is empty and so never
    // equals `own`, which has a value by now.
    if (manager != nullptr && ProcessAwareness(manager) == own) {
        return read();
    }
    return std::nullopt;
}

// The game's windows and process, and the manager's process, with the awareness each has.
std::wstring DpiAwareness(HWND game, HWND signal, HANDLE manager) {
    const std::optional<DpiKind> window = WindowAwareness(game);
    std::wstring text = L"game window " + DescribeOr(window, L"unknown (before Windows 10 1607)");
    if (signal != nullptr && WindowAwareness(signal) != window) {
        text += L", signal window " + DescribeOr(WindowAwareness(signal), L"unknown");
    }
    const wchar_t* before = L"unknown (before Windows 8.1)";
    text += L"; game's process " + DescribeOr(ProcessAwareness(GetCurrentProcess()), before);
    if (manager != nullptr) {
        text += L"; manager's process " + DescribeOr(ProcessAwareness(manager), before);
    }
    return text;
}

// In which coordinates the manager reads the game's windows: those of its main window, in which
// Windows runs its ticks, made in the game window's where it started beside the game.
std::wstring ManagerReads(HWND game, HANDLE manager) {
    if (const std::optional<DpiKind> window = WindowAwareness(game)) {
        const HWND form = ManagerWindow();
        const std::optional<DpiKind> ticks = form != nullptr ? WindowAwareness(form) : std::nullopt;
        // Empty both when no main window is found and when its awareness cannot be read.
        if (!ticks.has_value()) {
            return L"its main window's coordinates cannot be read here";
        }
        return L"in its main window's coordinates, " + Describe(*ticks) +
               (ticks == window ? L": the game window's"
                                : L": NOT the game window's (" + Describe(*window) +
                                      L"); a manager started before this game takes the game "
                                      L"window's in every tick instead");
    }
    // Reached when the game window's awareness cannot be read, so the processes are compared
    // instead of the windows.
    const std::optional<DpiKind> game_process = ProcessAwareness(GetCurrentProcess());
    if (!game_process.has_value()) {
        return L"as a DPI-unaware program: Windows before 8.1 tells nothing of the game";
    }
    const std::optional<DpiKind> own =
        manager != nullptr ? ProcessAwareness(manager) : std::nullopt;
    if (!own.has_value()) {
        return L"in its process's awareness, which cannot be read here";
    }
    return L"in its process's awareness, " + Describe(*own) +
           (own == game_process ? L", taken from the game's at its start"
                                : L": NOT the game's, so it reads the game's windows scaled");
}

// A DPI as the scale that the player chose, 96 being 100 %.
std::wstring Scale(UINT dpi) {
    // Adding 48, half of 96, rounds to the nearest whole percent: 144 gives 14448 / 96 = 150, and
    // 110 gives 11048 / 96 = 115, where plain division would give 114.
    return Printf(L"%u %%", (dpi * 100 + 48) / 96);
}

std::wstring Dpi() {
    const WindowDc screen(nullptr);
    std::wstring text = Printf(L"the check reads %d", GetDeviceCaps(screen.get(), LOGPIXELSX));
    if (auto* system = FindLoaded<GetDpiForSystemFunction>(L"user32.dll", "GetDpiForSystem")) {
        text += Printf(L", the system's is %u", system());
    }
    return text;
}

// The system's scale, read on a thread that is DPI aware where one can be switched to (an unaware
// one reads 96 whatever the scale), else as the check's process reads it.
std::wstring SystemScale() {
    auto* system = FindLoaded<GetDpiForSystemFunction>(L"user32.dll", "GetDpiForSystem");
    // Two things can leave this empty: GetDpiForSystem is missing, or ReadAs cannot switch the
    // thread. The words after the scale tell which source it came from.
    const std::optional<std::wstring> aware =
        system == nullptr ? std::nullopt
                          : ReadAs(DpiKind::PerMonitor, [system] { return Scale(system()); });
    if (aware.has_value()) {
        return *aware + L" (the system's DPI)";
    }
    const WindowDc screen(nullptr);
    return Scale(static_cast<UINT>(GetDeviceCaps(screen.get(), LOGPIXELSX))) +
           L" (the screen's DPI as the check reads it)";
}

// Puts up to four views of one screen side by side, so that scaling shows as a difference: with a
// 1920x1080 mode at 150 %, an unaware game sees 1280x720 while the pixels stay 1920x1080. The
// pixels are left out where the thread cannot be switched.
std::wstring Screen(HANDLE manager) {
    const DisplayReading display = ReadDisplay();
    std::wstring text = Printf(L"mode %dx%d; the game sees %ls", display.width, display.height,
                               ScreenSize().c_str());
    const std::optional<std::wstring> manager_sees = AsTheManagerReads(manager, ScreenSize);
    text += manager_sees ? L"; the manager " + *manager_sees
                         : std::wstring(L"; the manager's view cannot be read here");
    if (const std::optional<std::wstring> pixels = ReadAs(DpiKind::PerMonitor, ScreenSize)) {
        text += L"; the screen's pixels " + *pixels;
    }
    return text;
}

// Labels and values are matched by position alone, so a metric added to the format needs its call
// at the same place in the list.
std::wstring FrameMetrics() {
    return Printf(
        L"SM_CXDLGFRAME %d, SM_CYDLGFRAME %d, SM_CXFRAME %d, SM_CYFRAME %d, "
        L"SM_CXPADDEDBORDER %d, SM_CYCAPTION %d, SM_CXBORDER %d",
        GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME),
        GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME),
        GetSystemMetrics(SM_CXPADDEDBORDER), GetSystemMetrics(SM_CYCAPTION),
        GetSystemMetrics(SM_CXBORDER));
}

// Windows 10 and later draw part of a window's frame invisibly: GetWindowRect includes it,
// the frame the player sees (DWM's extended frame bounds) does not.
std::wstring WindowFrame(HWND game) {
    RECT window{};
    GetWindowRect(game, &window);
    std::wstring text = L"window " + Describe(window);
    auto* attribute = Dwmapi().Find<DwmGetWindowAttributeFunction>("DwmGetWindowAttribute");
    RECT visible{};
    // A missing function and a failed call both end here, before `visible` is used: still zero, it
    // would give false borders.
    if (attribute == nullptr ||
        FAILED(attribute(game, kExtendedFrameBounds, &visible, sizeof(visible)))) {
        return text + L"; DWM gives no visible frame";
    }
    // Each border is positive when the visible frame lies inside the window rectangle: left edges
    // 100 and 107 give 107 - 100 = 7, right edges 900 and 893 give 900 - 893 = 7.
    return text + L", visible frame " + Describe(visible) +
           Printf(L": invisible borders left %ld, top %ld, right %ld, bottom %ld",
                  visible.left - window.left, visible.top - window.top,
                  window.right - visible.right, window.bottom - visible.bottom);
}

std::wstring TimerResolution() {
    auto* query =
        FindLoaded<NtQueryTimerResolutionFunction>(L"ntdll.dll", "NtQueryTimerResolution");
    ULONG coarsest = 0;
    ULONG finest = 0;
    ULONG current = 0;
    // The call fills coarsest, finest and current in that order and returns 0 on success. The text
    // puts the current one first: 156250 units / 1e4 are 15.625 ms.
    if (query == nullptr || query(&coarsest, &finest, &current) != 0) {
        return L"unknown";
    }
    // In units of 100 ns.
    return Printf(L"now %.3f ms (finest %.3f ms, coarsest %.3f ms)", current / 1e4, finest / 1e4,
                  coarsest / 1e4);
}

std::wstring DescribeMonitor(HMONITOR monitor) {
    MONITORINFOEXW info{};
    // The size of the EX structure is what makes GetMonitorInfoW fill in szDevice too.
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) {
        return L"unknown";
    }
    std::wstring text = std::wstring(info.szDevice) + L" " + Describe(info.rcMonitor) +
                        L", work area " + Describe(info.rcWork);
    if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) {
        text += L", primary";
    }
    auto* dpi = Shcore().Find<GetDpiForMonitorFunction>("GetDpiForMonitor");
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    // Without GetDpiForMonitor, which shcore.dll has from Windows 8.1 on, the text ends without a
    // scale. The horizontal value serves for both directions, as Windows gives the same for each:
    // 144 is written as 144 dpi (scale 150 %).
    if (dpi != nullptr && SUCCEEDED(dpi(monitor, kEffectiveDpi, &dpi_x, &dpi_y))) {
        text += Printf(L", %u dpi (scale ", dpi_x) + Scale(dpi_x) + L")";
    }
    return text;
}

// The manager lets the taskbar and its Start button take the foreground without hiding the
// game; it finds them as the top-level Shell_TrayWnd and a "Button" child of it.
std::wstring Taskbar() {
    const HWND taskbar = FindWindowW(kTaskbarClass, nullptr);
    if (taskbar == nullptr) {
        return L"none (no Shell_TrayWnd window)";
    }
    const HWND start = FindWindowExW(taskbar, nullptr, kStartButtonClass, nullptr);
    return std::wstring(L"Shell_TrayWnd ") +
           (start != nullptr ? L"with a \"Button\" child: the Start button leaves the game be"
                             : L"without a \"Button\" child: opening Start hides the game");
}

// EnumDisplayMonitors calls this for each monitor before it returns, so the pointer to
// MachineFacts' vector in `list` is still valid. Returning FALSE would end the enumeration after
// this monitor.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, RECT*, LPARAM list) {
    reinterpret_cast<std::vector<Fact>*>(list)->push_back({L"monitor", DescribeMonitor(monitor)});
    return TRUE;
}

}  // namespace

std::wstring DescribeMonitorOf(HWND window) {
    // For a window that lies on no monitor the nearest one is taken, so there is still one to
    // describe.
    return DescribeMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

std::wstring SignalReadings(HWND signal, HANDLE manager) {
    // Reads the rectangle afresh at each call, in the coordinates of the awareness the thread has
    // then, so one lambda serves all three readings.
    const auto corner = [signal] {
        RECT rect{};
        GetWindowRect(signal, &rect);
        return Printf(L"(%ld,%ld)", rect.left, rect.top);
    };
    const std::wstring set = corner();
    std::wstring text = set + L" as the game reads it";
    const std::optional<std::wstring> read = AsTheManagerReads(manager, corner);
    text += read ? L", " + *read + L" as the manager reads it"
                 : std::wstring(L"; the manager's reading cannot be made here");
    if (const std::optional<std::wstring> pixels = ReadAs(DpiKind::PerMonitor, corner)) {
        text += L", " + *pixels + L" in the screen's pixels";
    }
    // The verdict compares the corners as text and is left out when the manager's could not be
    // read. At 150 %, a corner that an unaware game reads as (100,100) is (150,150) to a manager
    // that reads pixels, so they differ.
    if (read.has_value()) {
        text += *read == set ? L": the manager reads what the game set"
                             : L": they DIFFER, and the manager takes another request";
    }
    return text;
}

std::vector<Fact> MachineFacts(HWND game, HWND signal, HANDLE manager) {
    std::vector<Fact> facts = {
        {L"windows", WindowsVersion()},
        {L"dpi", Dpi()},
        {L"scale", SystemScale()},
        {L"dpi awareness", DpiAwareness(game, signal, manager)},
        {L"manager reads", ManagerReads(game, manager)},
        {L"screen", Screen(manager)},
        {L"monitors",
         Printf(L"%d, virtual screen (%d,%d) %dx%d", GetSystemMetrics(SM_CMONITORS),
                GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN))},
    };
    // Runs once the list exists, because the callback appends to it; its place here puts the lines
    // for the single monitors right behind the monitors line.
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&facts));
    facts.push_back({L"game's monitor", DescribeMonitorOf(game)});
    facts.push_back({L"frame metrics", FrameMetrics()});
    facts.push_back({L"game window frame", WindowFrame(game)});
    facts.push_back({L"taskbar", Taskbar()});
    facts.push_back({L"timer resolution", TimerResolution()});
    return facts;
}

}  // namespace tolvera::wine
