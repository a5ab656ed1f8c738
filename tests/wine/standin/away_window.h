// The stand-in's other window: it takes the foreground from the game as another program's
// window would, for a while or until the player clicks it, and then hands it back.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "common/handles.h"

namespace tolvera::wine {

class AwayWindow {
public:
    // `come_back` is called when the window's time is up, or when the player clicks it or
    // presses a key in it; it ends with Hide.
    explicit AwayWindow(std::function<void()> come_back) : come_back_(std::move(come_back)) {}
    AwayWindow(const AwayWindow&) = delete;
    AwayWindow& operator=(const AwayWindow&) = delete;

    // Registers the window class in `instance`, once, before the first Show.
    bool Register(HINSTANCE instance);

    // In front, over the middle of `game`'s monitor, for `away_ms` (negative: until Hide).
    // False when the window could not be made or did not get the foreground.
    bool Show(HWND game, int away_ms);
    void Hide();
    void Destroy() { window_.reset(); }
    bool Up() const { return up_; }

private:
    HWND Window() const { return window_.get(); }
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Watch();
    void Paint();

    HINSTANCE instance_ = nullptr;
    std::function<void()> come_back_;
    UniqueWindow window_;
    HWND game_ = nullptr;
    bool up_ = false;
    ULONGLONG since_ = 0;
    std::optional<ULONGLONG> until_;
};

}  // namespace tolvera::wine
