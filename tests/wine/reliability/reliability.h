// What the reliability cases share beyond the end-to-end harness: the hidden game, and
// windows of this test program that pose as the game's.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "support/harness.h"

namespace tolvera::wine {

// Whether the manager's GUI thread still takes messages; for failure messages, to tell a
// manager that decided wrongly from one stuck inside a call.
std::string ManagerResponds(HWND form);

// A top-level window of this process with the game's window class, never shown: another
// program posing as the game or its signal.
class ForeignWindow {
public:
    ForeignWindow(const wchar_t* title, int x, int y, int width, int height, bool topmost = false);
    HWND get() const { return window_.get(); }
    void reset() { window_.reset(); }
    RECT Rect() const;

private:
    UniqueWindow window_;
};

// The end-to-end fixture with the manager's copy beside the test-only ddraw.dll, passing
// every call through unless a case says otherwise.
class ReliabilityTest : public FakeDdrawTest {
protected:
    // Fullscreen, then another program takes the foreground; the manager minimizes the game.
    void GoHidden();

    std::optional<OtherProgram> other_;
};

}  // namespace tolvera::wine
