/*
 * Reads and adopts DPI awareness through functions looked up by name, so that a missing one
 * becomes an ordinary answer to the caller. The constructor looks up the three user32 functions
 * once and keeps the pointers; the two process-wide operations go through FromShcore at each call.
 * Where a function is missing, the context getters give kNoDpiContext, ProcessAwareness gives
 * nothing and the adopting calls give false.
 */
#include "win32/dpi_awareness.h"

#include "win32/hwnd.h"

namespace tolvera::win32 {
namespace {

// A null module gives a null function, so callers need one test for both a library that did not
// load and a function it lacks.
template <typename Function>
Function* Find(HMODULE module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// user32 is loaded: the manager imports it.
Win32DpiAwareness::Win32DpiAwareness() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    window_context_ = Find<WindowContextFunction>(user32, "GetWindowDpiAwarenessContext");
    get_thread_context_ = Find<GetThreadContextFunction>(user32, "GetThreadDpiAwarenessContext");
    thread_context_ = Find<ThreadContextFunction>(user32, "SetThreadDpiAwarenessContext");
}

// Only System32 is searched, so that no DLL beside the manager stands in for Windows' own.
template <typename Function>
Function* Win32DpiAwareness::FromShcore(const char* name) {
    // Marked before the load, so a failed load is not tried again: later calls find shcore_ null
    // and get a null function.
    if (!shcore_tried_) {
        shcore_tried_ = true;
        shcore_.reset(LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    }
    return Find<Function>(shcore_.get(), name);
}

DpiContext Win32DpiAwareness::WindowContext(WindowHandle window) {
    if (window_context_ == nullptr) {
        return kNoDpiContext;
    }
    return static_cast<DpiContext>(
        reinterpret_cast<std::uintptr_t>(window_context_(ToHwnd(window))));
}

DpiContext Win32DpiAwareness::ThreadContext() {
    if (get_thread_context_ == nullptr) {
        return kNoDpiContext;
    }
    return static_cast<DpiContext>(reinterpret_cast<std::uintptr_t>(get_thread_context_()));
}

bool Win32DpiAwareness::AdoptThreadContext(DpiContext context) {
    // The call returns the thread's previous context, or null when it refuses the new one, so any
    // non-null answer means success.
    return thread_context_ != nullptr &&
           thread_context_(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(context))) !=
               nullptr;
}

// Limited access is what a game started with other rights still grants.
std::optional<ProcessDpiAwareness> Win32DpiAwareness::ProcessAwareness(std::uint32_t process) {
    auto* get = FromShcore<GetProcessFunction>("GetProcessDpiAwareness");
    if (get == nullptr) {
        return std::nullopt;
    }
    const UniqueHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
    int awareness = 0;
    // The process may have ended or refuse even this access, and the query can fail by itself;
    // either way the caller gets no value rather than the initial 0, which is a valid awareness.
    if (!handle || FAILED(get(handle.get(), &awareness))) {
        return std::nullopt;
    }
    return static_cast<ProcessDpiAwareness>(awareness);
}

// Windows lets a process set this once: if it is already set, by a call or by the manifest, the
// function fails and this returns false.
bool Win32DpiAwareness::AdoptProcessAwareness(ProcessDpiAwareness awareness) {
    auto* set = FromShcore<SetProcessFunction>("SetProcessDpiAwareness");
    return set != nullptr && SUCCEEDED(set(static_cast<int>(awareness)));
}

}  // namespace tolvera::win32
