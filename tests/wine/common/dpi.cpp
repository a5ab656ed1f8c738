/*
 * Reaches the DPI calls of user32.dll and shcore.dll by name, so that a call this Windows lacks
 * becomes an empty result or a step to an older one. The numeric order of DpiKind carries the
 * code: it yields the context handles, the API's awareness numbers and the index into kNames.
 * ReadInContextOf and ReadAs differ only in where the context comes from; both hand it to ReadIn,
 * which switches the calling thread, runs the callback and switches back.
 */
#include "common/dpi.h"

#include <iterator>

#include "common/system_library.h"

namespace tolvera::wine {
namespace {

// DPI_AWARENESS_CONTEXT and PROCESS_DPI_AWARENESS, as in windef.h and shellscalingapi.h, which
// the Vista target leaves out.
using Context = HANDLE;
using SetProcessContextFunction = BOOL WINAPI(Context);
using SetThreadContextFunction = Context WINAPI(Context);
using WindowContextFunction = Context WINAPI(HWND);
using AwarenessFromContextFunction = int WINAPI(Context);
using ContextsEqualFunction = BOOL WINAPI(Context, Context);
using SetProcessAwarenessFunction = HRESULT WINAPI(int);
using GetProcessAwarenessFunction = HRESULT WINAPI(HANDLE, int*);
using SetProcessDpiAwareFunction = BOOL WINAPI();

// DPI_AWARENESS_CONTEXT_UNAWARE, _SYSTEM_AWARE, _PER_MONITOR_AWARE, _PER_MONITOR_AWARE_V2.
Context ContextOf(DpiKind kind) {
    // The system's context handles count down from -1 in the enum's order: Unaware (0) gives -1
    // and PerMonitorV2 (3) gives -4.
    return reinterpret_cast<Context>(static_cast<INT_PTR>(-1 - static_cast<int>(kind)));
}

// The static is built at the first call and then shared, so it outlives the use of the function
// pointers taken from it.
const SystemLibrary& Shcore() {
    static const SystemLibrary library(L"shcore.dll");
    return library;
}

template <typename Function>
Function* User32(const char* name) {
    return FindLoaded<Function>(L"user32.dll", name);
}

struct KindName {
    DpiKind kind;
    const wchar_t* option;
    const wchar_t* text;
};

// Describe and OptionName index this table by the enum's value, so the rows must stay in DpiKind's
// order.
constexpr KindName kNames[] = {
    {DpiKind::Unaware, L"unaware", L"DPI-unaware (Windows scales it)"},
    {DpiKind::System, L"system", L"system DPI-aware"},
    {DpiKind::PerMonitor, L"per-monitor", L"per-monitor DPI-aware"},
    {DpiKind::PerMonitorV2, L"per-monitor-v2", L"per-monitor v2 DPI-aware"},
};

std::optional<std::wstring> ReadIn(Context context, const std::function<std::wstring()>& read) {
    auto* set = User32<SetThreadContextFunction>("SetThreadDpiAwarenessContext");
    if (set == nullptr || context == nullptr) {
        return std::nullopt;
    }
    const Context before = set(context);
    // The call returns the thread's previous context, or null when it refused the new one; then
    // nothing was switched, and `read` is not run.
    if (before == nullptr) {
        return std::nullopt;
    }
    std::wstring text = read();
    set(before);
    return text;
}

}  // namespace

std::wstring Describe(DpiKind kind) {
    return kNames[static_cast<int>(kind)].text;
}

const wchar_t* OptionName(DpiKind kind) {
    return kNames[static_cast<int>(kind)].option;
}

std::optional<DpiKind> ParseDpiKind(const std::wstring& name) {
    for (const KindName& entry : kNames) {
        if (name == entry.option) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

bool TakeProcessAwareness(DpiKind kind) {
    // The first call that exists decides: when it refuses, the answer is false and no older call
    // is tried.
    if (auto* set = User32<SetProcessContextFunction>("SetProcessDpiAwarenessContext")) {
        return set(ContextOf(kind)) != FALSE;
    }
    if (auto* set = Shcore().Find<SetProcessAwarenessFunction>("SetProcessDpiAwareness")) {
        // This enumeration ends at 2, per monitor, so PerMonitorV2 (3) is lowered to 2 and the
        // other kinds pass as their own numbers.
        return SUCCEEDED(set(kind == DpiKind::PerMonitorV2 ? 2 : static_cast<int>(kind)));
    }
    // SetProcessDPIAware can only switch awareness on, so the unaware case has to leave before it.
    if (kind == DpiKind::Unaware) {
        return true;  // what a program without a declaration is on Vista to 8
    }
    auto* set = User32<SetProcessDpiAwareFunction>("SetProcessDPIAware");
    return set != nullptr && set() != FALSE;
}

std::optional<DpiKind> WindowAwareness(HWND window) {
    auto* context_of = User32<WindowContextFunction>("GetWindowDpiAwarenessContext");
    auto* awareness_of =
        User32<AwarenessFromContextFunction>("GetAwarenessFromDpiAwarenessContext");
    if (context_of == nullptr || awareness_of == nullptr) {
        return std::nullopt;
    }
    const Context context = context_of(window);
    // A null context becomes -1, which is also the API's invalid awareness, so one range check
    // catches both and keeps the cast below within the enum.
    const int awareness = context != nullptr ? awareness_of(context) : -1;
    if (awareness < 0 || awareness > 2) {
        return std::nullopt;
    }
    // v2 came with 10 1703, and with it the comparison that tells it.
    auto* equal = User32<ContextsEqualFunction>("AreDpiAwarenessContextsEqual");
    // The awareness number is 2 for both per-monitor kinds; without this comparison v2 is reported
    // as PerMonitor.
    if (equal != nullptr && equal(context, ContextOf(DpiKind::PerMonitorV2))) {
        return DpiKind::PerMonitorV2;
    }
    return static_cast<DpiKind>(awareness);
}

std::optional<DpiKind> ProcessAwareness(HANDLE process) {
    auto* get = Shcore().Find<GetProcessAwarenessFunction>("GetProcessDpiAwareness");
    int awareness = 0;
    if (get == nullptr || FAILED(get(process, &awareness)) || awareness < 0 || awareness > 2) {
        return std::nullopt;
    }
    return static_cast<DpiKind>(awareness);
}

std::optional<std::wstring> ReadInContextOf(HWND window,
                                            const std::function<std::wstring()>& read) {
    auto* context_of = User32<WindowContextFunction>("GetWindowDpiAwarenessContext");
    // A null context needs no test here, since ReadIn answers it with an empty result.
    return context_of == nullptr ? std::nullopt : ReadIn(context_of(window), read);
}

std::optional<std::wstring> ReadAs(DpiKind kind, const std::function<std::wstring()>& read) {
    return ReadIn(ContextOf(kind), read);
}

}  // namespace tolvera::wine
