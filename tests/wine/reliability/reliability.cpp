/*
 * Probes a manager's window for failure messages, makes the windows that pose as the game's, and
 * brings the fixture to the hidden game.
 */
#include "reliability/reliability.h"

#include <string>

#include "common/plain_window.h"
#include "core/identities.h"

namespace tolvera::wine {

std::string ManagerResponds(HWND form) {
    DWORD_PTR answer = 0;
    if (form == nullptr) {
        return "the manager's window is gone";
    }
    // A message box still answers this, since it runs its own message loop, so dialogs are looked
    // for afterwards.
    if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) == 0) {
        return "the manager's thread does not take messages (stuck inside a call)";
    }
    DWORD manager = 0;
    GetWindowThreadProcessId(form, &manager);
    HWND dialog = nullptr;
    // Each search resumes after the last dialog found; the class is common to all programs, hence
    // the process check.
    while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(dialog, &owner);
        if (owner == manager) {
            return "the manager shows a message box";
        }
    }
    return "the manager takes messages";
}

// Size becomes edges: 500, 400, 200, 100 gives right 700, bottom 500.
ForeignWindow::ForeignWindow(const wchar_t* title, int x, int y, int width, int height,
                             bool topmost)
    : window_(CreatePlainWindow(kGameClass, title, WS_POPUP,
                                WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | (topmost ? WS_EX_TOPMOST : 0),
                                RECT{x, y, x + width, y + height})) {}

RECT ForeignWindow::Rect() const {
    RECT rect{};
    GetWindowRect(window_.get(), &rect);
    return rect;
}

void ReliabilityTest::GoHidden() {
    ASSERT_NO_FATAL_FAILURE(GoFullscreen());
    // Held by the fixture so that it outlives this call.
    other_.emplace();
    ASSERT_TRUE(other_->TakeForeground());
    ASSERT_TRUE(WaitForGame(GameState::Hidden));
}

}  // namespace tolvera::wine
