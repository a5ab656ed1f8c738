#include "reliability/reliability.h"

#include <string>

#include "core/identities.h"

namespace tolvera::wine {
namespace {

LRESULT CALLBACK ForeignWindowProc(HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam) noexcept {
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::string ManagerResponds(HWND form) {
    DWORD_PTR answer = 0;
    if (form == nullptr) {
        return "the manager's window is gone";
    }
    if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) == 0) {
        return "the manager's thread does not take messages (stuck inside a call)";
    }
    DWORD manager = 0;
    GetWindowThreadProcessId(form, &manager);
    HWND dialog = nullptr;
    while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(dialog, &owner);
        if (owner == manager) {
            return "the manager shows a message box";
        }
    }
    return "the manager takes messages";
}

ForeignWindow::ForeignWindow(const wchar_t* title, int x, int y, int width, int height,
                             bool topmost) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &ForeignWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kGameClass;
    // Registered once per process; a second registration fails harmlessly.
    RegisterClassExW(&window_class);
    const DWORD ex_style = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | (topmost ? WS_EX_TOPMOST : 0);
    window_.reset(CreateWindowExW(ex_style, kGameClass, title, WS_POPUP, x, y, width, height,
                                  nullptr, nullptr, window_class.hInstance, nullptr));
}

RECT ForeignWindow::Rect() const {
    RECT rect{};
    GetWindowRect(window_.get(), &rect);
    return rect;
}

void ReliabilityTest::GoFullscreen() {
    ASSERT_NO_FATAL_FAILURE(StartWithFake(L"--signal=1," + std::to_wstring(kNoReplacementTop)));
    ASSERT_TRUE(WaitForGame([this](const GameReading& r) { return IsFullscreen(r); }))
        << "the game sees " << Last();
    ASSERT_GE(control_->creates, 1) << "the manager did not load the test-only ddraw.dll";
}

void ReliabilityTest::GoHidden() {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    other_.emplace();
    ASSERT_TRUE(other_->TakeForeground());
    ASSERT_TRUE(WaitForGame([this](const GameReading& r) { return IsHidden(r); }))
        << "the game sees " << Last();
}

}  // namespace tolvera::wine
