/*
 * Creates simple windows in the test's own process and brings one of them to the foreground.
 * OtherProgram gets its window from CreatePlainWindow and shows it at once, without checking that
 * it was created. Take only asks for the foreground, while TakeForeground asks and then waits for
 * the result.
 */
#include "common/plain_window.h"

#include "common/pace_run.h"
#include "common/process.h"

namespace tolvera::wine {
namespace {

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

UniqueWindow CreatePlainWindow(const wchar_t* class_name, const wchar_t* title, DWORD style,
                               DWORD ex_style, const RECT& at) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &PlainWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszClassName = class_name;
    // A second registration of the same class fails harmlessly.
    RegisterClassExW(&window_class);
    // The rectangle holds edges, but the call wants a size: {400, 300, 720, 500} becomes 320 x 200
    // at (400, 300).
    return UniqueWindow(CreateWindowExW(ex_style, class_name, title, style, at.left, at.top,
                                        at.right - at.left, at.bottom - at.top, nullptr, nullptr,
                                        window_class.hInstance, nullptr));
}

OtherProgram::OtherProgram()
    : window_(CreatePlainWindow(L"TolveraTestOtherProgram", L"Another program", WS_OVERLAPPEDWINDOW,
                                0, RECT{400, 300, 720, 500})) {
    ShowWindow(window_.get(), SW_SHOWNORMAL);
}

void OtherProgram::Take() const {
    SetForegroundWindow(window_.get());
}

bool OtherProgram::TakeForeground() const {
    Take();
    // Windows may refuse or delay a request for the foreground, so the actual foreground window is
    // what counts; false means it was not this one within 2000 ms, scaled by the run's pace.
    return WaitUntil([this] { return GetForegroundWindow() == window_.get(); }, Bound(2000));
}

}  // namespace tolvera::wine
