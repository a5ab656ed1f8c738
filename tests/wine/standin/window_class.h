// The stand-in's window classes: each message of an object's own window goes to the object's
// handler, with no exception across the window procedure; any other window of the class, and
// any message before the object is known, gets the default handling.
#pragma once

#include <windows.h>

#include "win32/hwnd.h"

namespace tolvera::wine {

template <typename Object, HWND (Object::*own_window)() const,
          LRESULT (Object::*handle)(UINT, WPARAM, LPARAM)>
LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) noexcept {
    auto* self = win32::WindowObject<Object>(window, message, lParam);
    try {
        if (self != nullptr && window == (self->*own_window)()) {
            return (self->*handle)(message, wParam, lParam);
        }
    } catch (...) {
        // Only allocation can throw here; the message is then left to the default handling.
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

inline bool RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = name;
    return RegisterClassExW(&window_class) != 0;
}

}  // namespace tolvera::wine
