#pragma once

#include <windows.h>

#include "core/platform.h"
#include "win32/handles.h"

namespace tolvera::win32 {

// The functions are looked up at run time: Windows before 10 1607 lacks the window's and the
// thread's, before 8.1 the process's, and the manager still starts there. shcore is loaded only
// where a process's awareness is asked, that is where the thread's context is missing.
class Win32DpiAwareness final : public DpiAwareness {
public:
    Win32DpiAwareness();
    DpiContext WindowContext(WindowHandle window) override;
    DpiContext ThreadContext() override;
    bool AdoptThreadContext(DpiContext context) override;
    std::optional<ProcessDpiAwareness> ProcessAwareness(std::uint32_t process) override;
    bool AdoptProcessAwareness(ProcessDpiAwareness awareness) override;

private:
    // DPI_AWARENESS_CONTEXT is a handle; PROCESS_DPI_AWARENESS an int.
    using WindowContextFunction = HANDLE WINAPI(HWND);
    using GetThreadContextFunction = HANDLE WINAPI();
    using ThreadContextFunction = HANDLE WINAPI(HANDLE);
    using GetProcessFunction = HRESULT WINAPI(HANDLE, int*);
    using SetProcessFunction = HRESULT WINAPI(int);

    template <typename Function>
    Function* FromShcore(const char* name);

    WindowContextFunction* window_context_;
    GetThreadContextFunction* get_thread_context_;
    ThreadContextFunction* thread_context_;
    UniqueLibrary shcore_;
    bool shcore_tried_ = false;
};

}  // namespace tolvera::win32
