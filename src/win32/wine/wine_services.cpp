#include "win32/wine/wine_services.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <new>

#include "win32/handles.h"

namespace tolvera::win32 {
namespace {

// The mode change itself takes some tens of ms; past this the display is taken to stay.
constexpr ULONGLONG kModeChangeWaitMs = 2000;

std::optional<ScreenMode> ReadCurrentMode() {
    DEVMODEW current{};
    current.dmSize = sizeof(current);
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current)) {
        return std::nullopt;
    }
    return ScreenMode{current.dmPelsWidth, current.dmPelsHeight, current.dmBitsPerPel,
                      current.dmDisplayFrequency};
}

bool InMode(const std::optional<ScreenMode>& mode) {
    DEVMODEW target{};
    target.dmSize = sizeof(target);
    if (mode.has_value()) {
        target.dmPelsWidth = mode->width;
        target.dmPelsHeight = mode->height;
        target.dmBitsPerPel = mode->bpp;
        target.dmDisplayFrequency = mode->refresh;
    } else if (!EnumDisplaySettingsW(nullptr, ENUM_REGISTRY_SETTINGS, &target)) {
        return false;
    }
    const std::optional<ScreenMode> current = ReadCurrentMode();
    return current.has_value() && current->width == target.dmPelsWidth &&
           current->height == target.dmPelsHeight && current->bpp == target.dmBitsPerPel &&
           (target.dmDisplayFrequency == 0 || current->refresh == target.dmDisplayFrequency);
}

struct ModeChange {
    std::optional<ScreenMode> mode;
};

DWORD WINAPI ChangeMode(void* parameter) {
    const ModeChange* change = static_cast<ModeChange*>(parameter);
    LONG result = DISP_CHANGE_FAILED;
    if (change->mode.has_value()) {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        mode.dmPelsWidth = change->mode->width;
        mode.dmPelsHeight = change->mode->height;
        mode.dmBitsPerPel = change->mode->bpp;
        mode.dmDisplayFrequency = change->mode->refresh;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
        result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr);
    } else {
        result = ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    }
    delete change;
    return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

}  // namespace

void Win32WineServices::AwaitWindowStateThreads(std::chrono::milliseconds timeout) {
    using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "GetThreadDescription")));
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (describe == nullptr || snapshot.get() == INVALID_HANDLE_VALUE) {
        return;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) {
            continue;
        }
        const UniqueHandle thread(
            OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
        PWSTR name = nullptr;
        if (!thread || FAILED(describe(thread.get(), &name)) || name == nullptr) {
            continue;
        }
        const bool window_state = lstrcmpW(name, L"wined3d_set_window_state") == 0;
        LocalFree(name);
        const ULONGLONG now = GetTickCount64();
        if (window_state && now < deadline) {
            WaitForSingleObject(thread.get(), static_cast<DWORD>(deadline - now));
        }
    }
}

// The thread is left to end on its own once the broadcast is over.
bool Win32WineServices::ChangeModeAside(const std::optional<ScreenMode>& mode) {
    if (InMode(mode)) {
        return true;
    }
    auto* change = new (std::nothrow) ModeChange{mode};
    if (change == nullptr) {
        return false;
    }
    const UniqueHandle thread(CreateThread(nullptr, 0, &ChangeMode, change, 0, nullptr));
    if (!thread) {
        delete change;
        return false;
    }
    const ULONGLONG deadline = GetTickCount64() + kModeChangeWaitMs;
    while (!InMode(mode)) {
        DWORD ended = STILL_ACTIVE;
        if (WaitForSingleObject(thread.get(), 1) == WAIT_OBJECT_0) {
            GetExitCodeThread(thread.get(), &ended);
            return ended == 0 && InMode(mode);
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
    }
    return true;
}

std::optional<ScreenMode> Win32WineServices::CurrentMode() {
    return ReadCurrentMode();
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tolvera::win32
