/*
 * Gives the Wine display driver its platform side: telling Wine from Windows, reading and changing
 * the display mode, and waiting for Wine's own threads. NoteThreads has to run before the
 * DirectDraw call and AwaitWindowStateThreads after it on the same object, because the wait skips
 * the thread ids kept in noted_. ChangeModeAside starts ChangeMode on a second thread and polls
 * InMode, so it can return as soon as the display has changed, while that thread is still in its
 * call.
 */
#include "win32/wine/wine_services.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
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

// An empty mode means the registry's. A wanted refresh of 0 accepts any rate: 800 x 600 at 16 bpp
// and 0 matches a display running that size at 60 Hz, while a wanted 75 does not.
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

// A heap copy of the request, since the thread can outlive the caller's mode. Once the thread
// exists, ChangeMode owns it and deletes it.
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
        // CDS_FULLSCREEN makes the change temporary and leaves the registry's mode as it was, so
        // the call with no mode below can return to it.
        result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr);
    } else {
        result = ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    }
    delete change;
    return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

template <typename Visit>
void ForEachOwnThread(Visit visit) {
    // A thread snapshot covers the whole system whatever process id is given, hence the test of
    // the owner in the loop.
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        return;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            visit(entry.th32ThreadID);
        }
    }
}

// Wine 8 names no thread (GetThreadDescription gives an empty name), so a thread of Wine's
// Direct3D is known by where it starts: inside wined3d.dll.
bool StartsInWined3d(HANDLE thread) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    constexpr int kThreadQuerySetWin32StartAddress = 9;
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(L"wined3d.dll"));
    void* start = nullptr;
    // With wined3d.dll not loaded no thread can have started in it, so the answer is false without
    // a query.
    if (query == nullptr || base == nullptr ||
        query(thread, kThreadQuerySetWin32StartAddress, &start, sizeof(start), nullptr) != 0) {
        return false;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto* at = static_cast<const BYTE*>(start);
    // The end is exclusive: for a base of 0x10000 and a size of 0x5000, a start at 0x14FFF is
    // inside and one at 0x15000 is not.
    return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
}

}  // namespace

void Win32WineServices::NoteThreads() {
    noted_count_ = 0;
    ForEachOwnThread([this](DWORD id) {
        // Ids beyond the array's size are not kept, and their threads count as new in the wait.
        if (noted_count_ < noted_.size()) {
            noted_[noted_count_++] = id;
        }
    });
}

bool Win32WineServices::AwaitWindowStateThreads(std::chrono::milliseconds timeout) {
    // One deadline serves all the threads together: with 100 ms, if the first takes 70, the second
    // gets at most 30. Once it has passed, the wait is 0 and only checks whether the thread has
    // ended.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
    bool left = false;
    ForEachOwnThread([&](DWORD id) {
        const auto noted_end = noted_.begin() + static_cast<std::ptrdiff_t>(noted_count_);
        if (std::find(noted_.begin(), noted_end, id) != noted_end) {
            return;
        }
        const UniqueHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id));
        // A thread that cannot be opened, for instance because it ended after the snapshot, does
        // not count as left.
        if (!thread || !StartsInWined3d(thread.get())) {
            return;
        }
        const ULONGLONG now = GetTickCount64();
        const DWORD waited = WaitForSingleObject(
            thread.get(), now < deadline ? static_cast<DWORD>(deadline - now) : 0);
        left = left || waited != WAIT_OBJECT_0;
    });
    return !left;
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
    // Closing this handle on return does not stop the thread.
    const UniqueHandle thread(CreateThread(nullptr, 0, &ChangeMode, change, 0, nullptr));
    if (!thread) {
        delete change;
        return false;
    }
    const ULONGLONG deadline = GetTickCount64() + kModeChangeWaitMs;
    while (!InMode(mode)) {
        DWORD ended = STILL_ACTIVE;
        // The 1 ms wait paces the polling and also notices a thread that ended early, so a refused
        // mode does not cost the full wait.
        if (WaitForSingleObject(thread.get(), 1) == WAIT_OBJECT_0) {
            GetExitCodeThread(thread.get(), &ended);
            // The mode is read again because the change may have come between the loop's test and
            // the thread's end.
            return ended == 0 && InMode(mode);
        }
        if (GetTickCount64() >= deadline) {
            // Giving up does not cancel the request, which the thread may still complete.
            return false;
        }
    }
    return true;
}

std::optional<ScreenMode> Win32WineServices::CurrentMode() {
    return ReadCurrentMode();
}

// Wine's ntdll exports this function and Windows' own does not.
bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tolvera::win32
