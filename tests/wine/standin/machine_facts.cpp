#include "standin/machine_facts.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>

#include "common/handles.h"
#include "common/process.h"
#include "common/readings.h"
#include "core/identities.h"
#include "standin/gdi.h"

namespace tolvera::wine {
namespace {

// Functions that older Windows versions lack, looked up when first needed, so that the check
// imports no more than it did and runs wherever the manager does. Only System32 is searched,
// so that no DLL beside the check can stand in for Windows' own.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* name)
        : library_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
    template <typename Function>
    Function* Find(const char* name) const {
        if (!library_) {
            return nullptr;
        }
        return reinterpret_cast<Function*>(
            reinterpret_cast<void*>(GetProcAddress(library_.get(), name)));
    }

private:
    UniqueLibrary library_;
};

// As in shellscalingapi.h, which the check does not include for these alone.
enum DpiAwareness { kUnaware = 0, kSystemAware = 1, kPerMonitorAware = 2 };
using GetProcessDpiAwarenessFunction = HRESULT WINAPI(HANDLE, int*);
using GetDpiForMonitorFunction = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
using GetDpiForSystemFunction = UINT WINAPI();
using SetThreadDpiAwarenessContextFunction = HANDLE WINAPI(HANDLE);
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

template <typename Function>
Function* FindLoaded(const wchar_t* module, const char* name) {
    const HMODULE loaded = GetModuleHandleW(module);
    return loaded == nullptr
               ? nullptr
               : reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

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
    text += sizeof(void*) == 4 ? (wow64 ? L"; the check is 32-bit, on 64-bit Windows"
                                        : L"; the check is 32-bit, on 32-bit Windows")
                               : L"; the check is 64-bit";
    return text;
}

std::optional<int> AwarenessOf(HANDLE process) {
    auto* get = Shcore().Find<GetProcessDpiAwarenessFunction>("GetProcessDpiAwareness");
    int awareness = 0;
    if (get == nullptr || FAILED(get(process, &awareness))) {
        return std::nullopt;
    }
    return awareness;
}

std::wstring DescribeAwareness(std::optional<int> awareness) {
    if (!awareness.has_value()) {
        return L"unknown";
    }
    switch (*awareness) {
        case kUnaware:
            return L"DPI-unaware (Windows scales it)";
        case kSystemAware:
            return L"system DPI-aware";
        case kPerMonitorAware:
            return L"per-monitor DPI-aware";
    }
    return Printf(L"awareness %d", *awareness);
}

std::wstring ScreenSize() {
    return Printf(L"%dx%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

// What `read` gives on a thread of the given awareness; empty where Windows cannot switch a
// thread's awareness (before Windows 10 1607).
std::wstring ReadWith(int awareness, const std::function<std::wstring()>& read) {
    auto* set = FindLoaded<SetThreadDpiAwarenessContextFunction>(L"user32.dll",
                                                                 "SetThreadDpiAwarenessContext");
    if (set == nullptr) {
        return {};
    }
    // DPI_AWARENESS_CONTEXT_UNAWARE, _SYSTEM_AWARE and _PER_MONITOR_AWARE are -1, -2 and -3.
    const HANDLE context = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1 - awareness));
    const HANDLE before = set(context);
    if (before == nullptr) {
        return {};
    }
    std::wstring text = read();
    set(before);
    return text;
}

// A DPI as the scale that the player chose, 96 being 100 %.
std::wstring Scale(UINT dpi) {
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

// The system's scale, read by the check, which is DPI-aware as the manager is: an unaware
// program always reads 96.
std::wstring SystemScale() {
    if (auto* system = FindLoaded<GetDpiForSystemFunction>(L"user32.dll", "GetDpiForSystem")) {
        return Scale(system()) + L" (the system's DPI)";
    }
    const WindowDc screen(nullptr);
    return Scale(static_cast<UINT>(GetDeviceCaps(screen.get(), LOGPIXELSX))) +
           L" (the screen's DPI as the check reads it)";
}

std::wstring DpiAwareness(HANDLE manager) {
    std::wstring text = L"check " + DescribeAwareness(AwarenessOf(GetCurrentProcess()));
    if (manager != nullptr) {
        text += L", manager " + DescribeAwareness(AwarenessOf(manager));
    }
    return text;
}

std::wstring Screen(HANDLE manager) {
    const DisplayReading display = ReadDisplay();
    std::wstring text = Printf(L"mode %dx%d; the check sees %ls", display.width, display.height,
                               ScreenSize().c_str());
    if (manager == nullptr) {
        return text;
    }
    const std::optional<int> awareness = AwarenessOf(manager);
    const std::wstring seen = awareness.has_value() ? ReadWith(*awareness, ScreenSize) : L"";
    text += seen.empty() ? L"; the manager's view cannot be read here"
                         : L"; a process as DPI-aware as the manager sees " + seen;
    return text;
}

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
    if (attribute == nullptr ||
        FAILED(attribute(game, kExtendedFrameBounds, &visible, sizeof(visible)))) {
        return text + L"; DWM gives no visible frame";
    }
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
    if (query == nullptr || query(&coarsest, &finest, &current) != 0) {
        return L"unknown";
    }
    // In units of 100 ns.
    return Printf(L"now %.3f ms (finest %.3f ms, coarsest %.3f ms)", current / 1e4, finest / 1e4,
                  coarsest / 1e4);
}

std::wstring DescribeMonitor(HMONITOR monitor) {
    MONITORINFOEXW info{};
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

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, RECT*, LPARAM list) {
    reinterpret_cast<std::vector<Fact>*>(list)->push_back({L"monitor", DescribeMonitor(monitor)});
    return TRUE;
}

}  // namespace

std::wstring DescribeMonitorOf(HWND window) {
    return DescribeMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

std::wstring SignalReadings(HWND signal, HANDLE manager) {
    const auto corner = [signal] {
        RECT rect{};
        GetWindowRect(signal, &rect);
        return Printf(L"(%ld,%ld)", rect.left, rect.top);
    };
    std::wstring text = corner() + L" as the check reads it";
    const std::optional<int> awareness = manager != nullptr ? AwarenessOf(manager) : std::nullopt;
    const std::wstring seen = awareness.has_value() ? ReadWith(*awareness, corner) : L"";
    return text + (seen.empty() ? L"; the manager's reading cannot be made here"
                                : L", " + seen + L" as a process as DPI-aware as the manager");
}

std::vector<Fact> MachineFacts(HWND game, HANDLE manager) {
    std::vector<Fact> facts = {
        {L"windows", WindowsVersion()},
        {L"dpi", Dpi()},
        {L"scale", SystemScale()},
        {L"dpi awareness", DpiAwareness(manager)},
        {L"screen", Screen(manager)},
        {L"monitors",
         Printf(L"%d, virtual screen (%d,%d) %dx%d", GetSystemMetrics(SM_CMONITORS),
                GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN))},
    };
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&facts));
    facts.push_back({L"game's monitor", DescribeMonitorOf(game)});
    facts.push_back({L"frame metrics", FrameMetrics()});
    facts.push_back({L"game window frame", WindowFrame(game)});
    facts.push_back({L"taskbar", Taskbar()});
    facts.push_back({L"timer resolution", TimerResolution()});
    return facts;
}

}  // namespace tolvera::wine
