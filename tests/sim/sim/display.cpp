#include "sim/display.h"

#include <algorithm>

namespace tolvera::sim {
namespace {

// The whole display in `mode`, as Wine's DirectDraw puts its window there from a thread of the
// manager's process, in that process's awareness: in the window's own pixels.
Rect TheScreen(const SimWindowManager& windows, WindowHandle window, const DisplayMode& mode) {
    return windows.FromManagerProcess(window, Rect{0, 0, mode.width, mode.height}, mode);
}

}  // namespace

SimDisplayObject::SimDisplayObject(SimDisplayDriver& driver, int id) : driver_(driver), id_(id) {
    driver_.newest_alive_ = this;
    ++driver_.alive_;
    ++driver_.created_;
    driver_.max_alive_ = std::max(driver_.max_alive_, driver_.alive_);
}

SimDisplayObject::~SimDisplayObject() {
    driver_.log_.Add(Call::Of(Op::Release));
    --driver_.alive_;
    if (driver_.newest_alive_ == this) {
        driver_.newest_alive_ = nullptr;
    }
    if (driver_.exclusive_owner_ == this || mode_set_) {
        if (driver_.exclusive_owner_ == this) {
            driver_.exclusive_owner_ = nullptr;
        }
        driver_.ChangeMode(driver_.windows_.desktop_mode());
    }
    GiveFrameBack();
}

// Wine's own thread makes the change, so it waits for the game's thread, not the caller.
void SimDisplayObject::TakeFrame(WindowHandle window) {
    SimWindowManager& windows = driver_.windows_;
    const SimWindow& taken = windows.Get(window);
    framed_ = window;
    frame_ = taken.traits.frame;
    framed_minimized_ = taken.minimized;
    framed_maximized_ = taken.maximized;
    const DisplayMode mode = windows.display_mode();
    driver_.ChangeWindowState(window, [&windows, window, mode] {
        if (!windows.Exists(window)) {
            return;
        }
        windows.Edit(window).traits.frame = WindowFrame::None;
        windows.Edit(window).traits.visible = true;
        windows.Arrange(window, ZOrder::TopMost, TheScreen(windows, window, mode));
    });
}

// As Wine gives it back: the release reads the style, and its thread later sets the style it
// took the level from where the window still had the popup style it was given, show state and
// all, or else the style just read, whatever the window's style has become meanwhile; the style
// first, the frame change that recomputes the client area after.
void SimDisplayObject::GiveFrameBack() {
    SimWindowManager& windows = driver_.windows_;
    if (framed_ == kNoWindow || !windows.Exists(framed_)) {
        framed_ = kNoWindow;
        return;
    }
    const WindowHandle window = framed_;
    const SimWindow& released = windows.Get(window);
    const bool as_made = released.traits.frame == WindowFrame::None &&
                         released.minimized == framed_minimized_ &&
                         released.maximized == framed_maximized_;
    const WindowFrame frame = as_made ? frame_ : released.traits.frame;
    framed_ = kNoWindow;
    driver_.ChangeWindowState(window, [&windows, window, frame] {
        if (!windows.Exists(window)) {
            return;
        }
        SimWindow& given = windows.Edit(window);
        if (given.traits.frame != frame) {
            given.stale_client = windows.ClientRect(window);
            given.traits.frame = frame;
        }
    });
    driver_.ChangeWindowState(window, [&windows, window] {
        if (windows.Exists(window)) {
            windows.Edit(window).stale_client.reset();
        }
    });
}

HResult SimDisplayObject::SetCooperativeLevel(WindowHandle window, std::uint32_t flags) {
    driver_.log_.Add(Call::SetCooperativeLevel(driver_.windows_.Label(window), flags));
    const bool exclusive = (flags & kDdsclExclusive) != 0;
    HResult result = driver_.Take(exclusive ? DdCall::Exclusive : DdCall::Normal);
    if (result == kDdOk && exclusive) {
        if (!driver_.windows_.Exists(window)) {
            result = kDdErrInvalidParams;
        } else if (driver_.exclusive_owner_ != nullptr && driver_.exclusive_owner_ != this) {
            result = kDdErrExclusiveModeAlreadySet;
        }
    }
    if (result != kDdOk) {
        return result;
    }
    if (driver_.exclusive_owner_ == this && !exclusive) {
        driver_.exclusive_owner_ = nullptr;
        driver_.ChangeMode(driver_.windows_.desktop_mode());
        GiveFrameBack();
    }
    level_ = flags;
    window_ = window;
    if (exclusive) {
        driver_.exclusive_owner_ = this;
        if (driver_.as_wines_ && framed_ == kNoWindow) {
            TakeFrame(window);
        }
    }
    return kDdOk;
}

HResult SimDisplayObject::SetDisplayMode(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t bpp, std::uint32_t refresh,
                                         std::uint32_t flags) {
    driver_.log_.Add(Call::SetDisplayMode(width, height, bpp, refresh, flags));
    // Wine's lets an object without a level set the mode.
    if (!exclusive() && !driver_.as_wines_) {
        return kDdErrNoExclusiveMode;
    }
    if (const HResult scripted = driver_.Take(DdCall::Mode); scripted != kDdOk) {
        return scripted;
    }
    const DisplayMode mode{static_cast<int>(width), static_cast<int>(height), static_cast<int>(bpp),
                           static_cast<int>(refresh)};
    mode_ = mode;
    if (driver_.as_wines_ && driver_.windows_.display_mode() == mode) {
        mode_set_ = true;
        return kDdOk;  // Wine skips a change to the mode the display is in
    }
    driver_.ChangeMode(mode);
    mode_set_ = true;
    if (framed_ != kNoWindow && driver_.windows_.Exists(framed_)) {
        const WindowHandle window = framed_;
        SimWindowManager& windows = driver_.windows_;
        windows.Deliver(window, [&windows, window, mode] {
            if (windows.Exists(window)) {
                windows.Arrange(window, ZOrder::TopMost, TheScreen(windows, window, mode));
            }
        });
    }
    return kDdOk;
}

// Windows' DirectDraw reports a mode that another program changed, Wine's does not; and where
// the test says so, a level that its window in front keeps, as Windows' does in the window's
// own process.
HResult SimDisplayObject::TestCooperativeLevel() {
    driver_.log_.Add(Call::Of(Op::TestCooperativeLevel));
    ++driver_.tests_;
    if (const HResult scripted = driver_.Take(DdCall::Test); scripted != kDdOk) {
        return scripted;
    }
    if (!exclusive()) {
        return kDdOk;
    }
    if (driver_.lost_while_away_ && driver_.windows_.foreground() != window_) {
        return kDdErrNoExclusiveMode;
    }
    if (!driver_.as_wines_ && mode_set_ && driver_.windows_.display_mode() != mode_) {
        return kDdErrWrongMode;
    }
    return kDdOk;
}

HResult SimDisplayDriver::Create(std::unique_ptr<DisplayObject>& out) {
    log_.Add(Call::Of(Op::Create));
    if (const HResult scripted = Take(DdCall::Create); scripted != kDdOk) {
        return scripted;
    }
    out = std::make_unique<SimDisplayObject>(*this, created_ + 1);
    return kDdOk;
}

void SimDisplayDriver::ChangeWindowState(WindowHandle window, std::function<void()> effect) {
    if (window_state_lag_.count() == 0) {
        windows_.Deliver(window, std::move(effect));
        return;
    }
    window_state_pending_.emplace_back(window, std::move(effect));
}

bool SimDisplayDriver::AwaitWindowState(std::chrono::milliseconds timeout) {
    if (!window_state_pending_.empty()) {
        window_state_waited_ += timeout;
        if (window_state_waited_ < window_state_lag_) {
            return false;
        }
        FinishWindowState();
    }
    return !windows_.Holding();
}

void SimDisplayDriver::FinishWindowState() {
    window_state_waited_ = {};
    auto pending = std::move(window_state_pending_);
    window_state_pending_.clear();
    for (auto& [window, effect] : pending) {
        windows_.Deliver(window, std::move(effect));
    }
}

// Wine's change broadcasts WM_DISPLAYCHANGE and waits for every window's thread to answer it.
void SimDisplayDriver::ChangeMode(DisplayMode mode) {
    if (windows_.display_mode() == mode) {
        return;
    }
    windows_.SetDisplayMode(mode);
    if (as_wines_) {
        windows_.WouldWaitForAll("the WM_DISPLAYCHANGE broadcast to");
    }
}

void SimDisplayDriver::Script(DdCall call, HResult result, int count) {
    scripts_[static_cast<std::size_t>(call)] = Scripted{result, count};
}

HResult SimDisplayDriver::Take(DdCall call) {
    Scripted& script = scripts_[static_cast<std::size_t>(call)];
    if (script.remaining == 0) {
        return kDdOk;
    }
    if (script.remaining > 0) {
        --script.remaining;
    }
    return script.result;
}

}  // namespace tolvera::sim
