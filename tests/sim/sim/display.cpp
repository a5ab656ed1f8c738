#include "sim/display.h"

#include <algorithm>

namespace tolvera::sim {

SimDisplayObject::SimDisplayObject(SimDisplayDriver& driver, int id) : driver_(driver), id_(id) {
    ++driver_.alive_;
    ++driver_.created_;
    driver_.max_alive_ = std::max(driver_.max_alive_, driver_.alive_);
}

SimDisplayObject::~SimDisplayObject() {
    driver_.log_.Add("Release");
    --driver_.alive_;
    if (driver_.exclusive_owner_ == this) {
        driver_.exclusive_owner_ = nullptr;
        driver_.windows_.SetDisplayMode(driver_.windows_.desktop_mode());
    }
    GiveFrameBack();
}

void SimDisplayObject::TakeFrame(WindowHandle window) {
    SimWindowManager& windows = driver_.windows_;
    SimWindow& taken = windows.Edit(window);
    framed_ = window;
    frame_ = taken.traits.frame;
    taken.traits.frame = WindowFrame::None;
    taken.traits.visible = true;
    const DisplayMode mode = windows.display_mode();
    windows.Arrange(window, ZOrder::TopMost, Rect{0, 0, mode.width, mode.height});
}

void SimDisplayObject::GiveFrameBack() {
    SimWindowManager& windows = driver_.windows_;
    if (framed_ != kNoWindow && windows.Exists(framed_) &&
        windows.Get(framed_).traits.frame == WindowFrame::None) {
        windows.Edit(framed_).traits.frame = frame_;
    }
    framed_ = kNoWindow;
}

HResult SimDisplayObject::SetCooperativeLevel(WindowHandle window, std::uint32_t flags) {
    driver_.log_.Add("SetCooperativeLevel " + driver_.windows_.Label(window) + " " + Hex(flags));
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
        driver_.windows_.SetDisplayMode(driver_.windows_.desktop_mode());
        GiveFrameBack();
    }
    level_ = flags;
    window_ = window;
    if (exclusive) {
        driver_.exclusive_owner_ = this;
        if (driver_.takes_frame_ && framed_ == kNoWindow) {
            TakeFrame(window);
        }
    }
    return kDdOk;
}

HResult SimDisplayObject::SetDisplayMode(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t bpp, std::uint32_t refresh,
                                         std::uint32_t flags) {
    driver_.log_.Add("SetDisplayMode " + std::to_string(width) + " " + std::to_string(height) +
                     " " + std::to_string(bpp) + " " + std::to_string(refresh) + " " +
                     std::to_string(flags));
    if (!exclusive()) {
        return kDdErrNoExclusiveMode;
    }
    if (const HResult scripted = driver_.Take(DdCall::Mode); scripted != kDdOk) {
        return scripted;
    }
    driver_.windows_.SetDisplayMode(DisplayMode{static_cast<int>(width), static_cast<int>(height)});
    mode_set_ = true;
    if (framed_ != kNoWindow && driver_.windows_.Exists(framed_)) {
        driver_.windows_.Arrange(framed_, ZOrder::TopMost,
                                 Rect{0, 0, static_cast<int>(width), static_cast<int>(height)});
    }
    return kDdOk;
}

HResult SimDisplayObject::TestCooperativeLevel() {
    driver_.log_.Add("TestCooperativeLevel");
    ++driver_.tests_;
    return driver_.Take(DdCall::Test);
}

HResult SimDisplayDriver::Create(std::unique_ptr<DisplayObject>& out) {
    log_.Add("Create");
    if (const HResult scripted = Take(DdCall::Create); scripted != kDdOk) {
        return scripted;
    }
    out = std::make_unique<SimDisplayObject>(*this, created_ + 1);
    return kDdOk;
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
