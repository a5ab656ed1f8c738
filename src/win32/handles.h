// Owning wrappers for the Win32 handles and COM references the manager holds.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tolvera::win32 {

// Not called for null, but INVALID_HANDLE_VALUE is not null: code that gets it from a function
// must compare for it.
struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// DestroyWindow works only on the thread that created the window, so a UniqueWindow must be reset
// there.
struct WindowDestroyer {
    void operator()(HWND window) const noexcept { DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct LibraryFreer {
    void operator()(HMODULE library) const noexcept { FreeLibrary(library); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

template <typename Interface>
struct ComReleaser {
    void operator()(Interface* object) const noexcept { object->Release(); }
};
// Takes over a reference already counted and never adds one.
template <typename Interface>
using ComRef = std::unique_ptr<Interface, ComReleaser<Interface>>;

}  // namespace tolvera::win32
