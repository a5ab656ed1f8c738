// Windows of the test program itself that do nothing but exist: to the manager they are
// another program's windows.
#pragma once

#include <windows.h>

#include "common/handles.h"

namespace tolvera::wine {

// A top-level window of `class_name`, a class of this process whose windows leave every
// message to DefWindowProcW; the class is registered on first use.
UniqueWindow CreatePlainWindow(const wchar_t* class_name, const wchar_t* title, DWORD style,
                               DWORD ex_style, const RECT& at);

// Another program's window, shown, to put in front of the game.
class OtherProgram {
public:
    OtherProgram();
    HWND get() const { return window_.get(); }
    // Asks for the foreground and goes on at once.
    void Take() const;
    // Takes the foreground and waits until this window has it.
    bool TakeForeground() const;

private:
    UniqueWindow window_;
};

}  // namespace tolvera::wine
