// Another program's lookup of the windows after one that is being destroyed, made from the
// destroyed window's own WM_NCDESTROY, where Wine has already taken it out of the z-order but
// not yet freed its handle. A manager that passes by another program's window with
// FindWindowExW(nullptr, that_window, ...) asks the same while that program closes it.
//
// Windows and Wine 8 answer (no window, or the next one). Wine 10's wineserver walks the
// siblings from the window's place in the list of windows not in the z-order, which never leads
// back to the z-order's head: it spins, answers no process of the prefix again, and this program
// never prints its answer.
#include <windows.h>

#include <cstdio>

namespace {

constexpr wchar_t kClass[] = L"TolveraFindAfterDestroyed";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCDESTROY) {
        std::printf("asking for the window after %p\n", static_cast<void*>(window));
        std::fflush(stdout);
        const HWND next = FindWindowExW(nullptr, window, kClass, nullptr);
        std::printf("answered %p\n", static_cast<void*>(next));
        std::fflush(stdout);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClass;
    if (RegisterClassW(&window_class) == 0) {
        return 2;
    }
    const HWND window = CreateWindowExW(0, kClass, L"closing", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                        nullptr, nullptr, window_class.hInstance, nullptr);
    if (window == nullptr) {
        return 2;
    }
    DestroyWindow(window);
    return 0;
}
