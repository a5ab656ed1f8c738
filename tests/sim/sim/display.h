// Simulated DirectDraw: every call's result can be scripted, for a number of calls or for
// good; the exclusive object's display mode lasts until that object is released.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/platform.h"
#include "sim/call_log.h"
#include "sim/desktop.h"

namespace tolvera::sim {

// E_INVALIDARG, DirectDraw's answer to an exclusive level for a window that does not exist.
inline constexpr HResult kDdErrInvalidParams = static_cast<HResult>(0x80070057u);

// The calls whose results a test or the walk can script.
enum class DdCall : std::uint8_t { Create, Exclusive, Normal, Mode, Test, Count_ };

// Whose DirectDraw the simulation behaves as.
enum class DirectDrawOf : bool { Windows, Wine };

class SimDisplayDriver;

class SimDisplayObject final : public DisplayObject {
public:
    SimDisplayObject(SimDisplayDriver& driver, int id);
    SimDisplayObject(const SimDisplayObject&) = delete;
    SimDisplayObject& operator=(const SimDisplayObject&) = delete;
    ~SimDisplayObject() override;  // Release

    HResult SetCooperativeLevel(WindowHandle window, std::uint32_t flags) override;
    HResult SetDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                           std::uint32_t refresh, std::uint32_t flags) override;
    HResult TestCooperativeLevel() override;

    int id() const { return id_; }
    // The level granted, 0 while none is.
    std::uint32_t level() const { return level_; }
    WindowHandle window() const { return window_; }
    bool exclusive() const { return (level_ & kDdsclExclusive) != 0; }
    bool mode_set() const { return mode_set_; }

private:
    void TakeFrame(WindowHandle window);
    void GiveFrameBack();

    SimDisplayDriver& driver_;
    int id_;
    std::uint32_t level_ = 0;
    WindowHandle window_ = kNoWindow;
    bool mode_set_ = false;
    // The window whose frame the exclusive level took, and that frame and its show state then.
    WindowHandle framed_ = kNoWindow;
    WindowFrame frame_ = WindowFrame::Caption;
    bool framed_minimized_ = false;
    bool framed_maximized_ = false;
    DisplayMode mode_{};  // the one it set
};

class SimDisplayDriver final : public DisplayDriver {
public:
    static constexpr int kForever = -1;

    SimDisplayDriver(CallLog& log, SimWindowManager& windows) : log_(log), windows_(windows) {}

    HResult Create(std::unique_ptr<DisplayObject>& out) override;

    // The next `count` calls of `call` (kForever: every one) answer `result`, then the calls
    // go through again. A scripted failure changes nothing, as DirectDraw's own would not.
    void Script(DdCall call, HResult result, int count = kForever);
    // Every call goes through.
    void Heal() { scripts_ = {}; }
    // The next `call` will answer a failure.
    bool Refuses(DdCall call) const {
        const Scripted& script = scripts_[static_cast<std::size_t>(call)];
        return script.remaining != 0 && script.result != kDdOk;
    }
    // TestCooperativeLevel answers `result` for the next `tests` tests.
    void LoseLevel(HResult result, int tests) { Script(DdCall::Test, result, tests); }
    // As Wine's DirectDraw does, and Windows' does not: the exclusive level makes the window a
    // popup without frame or caption, topmost over the whole display, from a thread of its own;
    // the release gives the frame back only where the window is still the popup it made, as
    // minimized or maximized as it was then; a change to the mode the display is in is skipped,
    // and every other one waits for every window's thread to answer its broadcast.
    void BehaveAs(DirectDrawOf of) { as_wines_ = of == DirectDrawOf::Wine; }
    // The exclusive level is lost for as long as its window is not the foreground window.
    void LoseLevelWhileAway() { lost_while_away_ = true; }
    bool behaves_as_wines() const { return as_wines_; }
    // A busy machine: Wine's threads that change the window at the level and its release carry
    // their changes out only once the caller has waited `lag` for them, or at
    // FinishWindowState; zero (the default) at once.
    void SlowWindowState(std::chrono::milliseconds lag) { window_state_lag_ = lag; }
    // Waits `timeout` for those threads; true once none is left. A change held for a thread
    // that does not answer keeps its Wine thread running.
    bool AwaitWindowState(std::chrono::milliseconds timeout);
    // The threads get their turn whether anyone waits or not.
    void FinishWindowState();

    int alive() const { return alive_; }
    int created() const { return created_; }
    int max_alive() const { return max_alive_; }
    int tests() const { return tests_; }
    const SimDisplayObject* exclusive_owner() const { return exclusive_owner_; }
    // The one object alive, when there is exactly one.
    const SimDisplayObject* alive_object() const { return alive_ == 1 ? newest_alive_ : nullptr; }

private:
    friend class SimDisplayObject;

    struct Scripted {
        HResult result = kDdOk;
        int remaining = 0;  // kForever: every call
    };
    // The scripted answer to this call, kDdOk when it goes through.
    HResult Take(DdCall call);
    void ChangeMode(DisplayMode mode);
    // `effect` on `window` from Wine's window-state thread.
    void ChangeWindowState(WindowHandle window, std::function<void()> effect);

    CallLog& log_;
    SimWindowManager& windows_;
    int alive_ = 0;
    int created_ = 0;
    int max_alive_ = 0;
    int tests_ = 0;
    std::array<Scripted, static_cast<std::size_t>(DdCall::Count_)> scripts_{};
    const SimDisplayObject* exclusive_owner_ = nullptr;
    const SimDisplayObject* newest_alive_ = nullptr;
    bool as_wines_ = false;
    bool lost_while_away_ = false;
    std::chrono::milliseconds window_state_lag_{0};
    std::chrono::milliseconds window_state_waited_{0};
    std::vector<std::pair<WindowHandle, std::function<void()>>> window_state_pending_;
};

}  // namespace tolvera::sim
