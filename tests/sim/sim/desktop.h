// The simulated window manager: top-level and child windows, z-order with its topmost band,
// the foreground and active windows, system metrics and the display mode.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "sim/call_log.h"
#include "sim/dpi.h"

namespace tolvera::sim {

// What surrounds a window's client area.
enum class WindowFrame {
    Caption,  // a fixed frame and a caption, of the sizes that the frame metrics give
    None,     // a popup: the client area is the whole window
    Own,      // one of its own, as a resizable window or a custom one has: WindowTraits::own_frame
};

// The largest size a window takes, as its WM_GETMINMAXINFO answer gives it.
struct Extent {
    int cx = 0;
    int cy = 0;
};

struct WindowTraits {
    std::string label;  // how the log names the window
    std::wstring class_name;
    std::wstring title;
    std::uint32_t process = 0;
    Rect rect{};  // while minimized, where its restore takes it
    bool visible = true;
    bool topmost = false;
    WindowFrame frame = WindowFrame::Caption;
    Rect own_frame{};  // how far the outer rectangle reaches beyond the client area on each side
    std::optional<Extent> max_track{};  // none: as large as it is asked to be
};

struct SimWindow {
    WindowTraits traits;
    // As the thread that created it was; its rectangles are in its own pixels.
    Awareness awareness = Awareness::Unaware;
    WindowHandle parent = kNoWindow;
    std::vector<WindowHandle> children;  // first child first
    bool minimized = false;
    bool maximized = false;
    bool info_fails = false;  // GetWindowInfo fails on it
    // Where a restore takes a maximized window; none: where it is.
    std::optional<Rect> restored_rect{};
    // The client area that GetWindowInfo still gives after a change of style: Wine recomputes
    // it only once the window's thread handles the frame change (or the window is moved).
    std::optional<Rect> stale_client{};
};

// Where GetWindowInfo reports a minimized window: its icon, off the screen.
inline constexpr Rect kIconRect{-32000, -32000, -31840, -31976};

// Whether a process's GUI thread takes its messages.
enum class ThreadState : bool { Hung, Answering };

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bpp = 32;
    int refresh = 60;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

inline constexpr DisplayMode kDesktopMode{1280, 1024};

class SimWindowManager final : public WindowManager {
public:
    explicit SimWindowManager(CallLog& log) : log_(log) {}

    // --- the world, as a test arranges it; none of this is logged ---
    // A new top-level window goes to the top of its band.
    WindowHandle AddWindow(const WindowTraits& traits);
    // A new child goes after the parent's existing children.
    WindowHandle AddChild(WindowHandle parent, const WindowTraits& traits);
    // Destroys the window and its children; a destroyed foreground window hands the
    // foreground to the next window in z-order.
    void Remove(WindowHandle window);
    bool Exists(WindowHandle window) const;
    const SimWindow& Get(WindowHandle window) const;
    SimWindow& Edit(WindowHandle window);
    void MoveTo(WindowHandle window, int left, int top);
    // Moves, sizes and restacks it as another program or the system would: not logged, and a
    // minimized window keeps where its restore takes it.
    void Arrange(WindowHandle window, ZOrder z, const Rect& rect);
    // Maximizes it over the screen, as its maximize box does.
    void Maximize(WindowHandle window);
    // The client area in screen coordinates, as the window's own program reads it.
    Rect ClientRect(WindowHandle window) const;
    // How far the window's outer rectangle reaches beyond its client area.
    Rect FrameOf(const SimWindow& window) const;
    void SetForegroundWindow(WindowHandle window) { foreground_ = window; }
    void SetActiveWindow(WindowHandle window) { active_ = window; }
    WindowHandle foreground() const { return foreground_; }
    WindowHandle active() const { return active_; }
    // Top-level windows, frontmost first.
    const std::vector<WindowHandle>& Stacking() const { return z_order_; }
    bool IsAbove(WindowHandle upper, WindowHandle lower) const;
    void SetMetric(SystemMetric metric, int value);
    // The process whose thread runs the manager; SetActiveWindow only works on its windows.
    void SetOwnProcess(std::uint32_t process) {
        own_process_ = process;
        dpi_.SetManagerProcess(process);
    }
    // The desktop's scale and every program's DPI awareness.
    SimDpi& dpi() { return dpi_; }
    const SimDpi& dpi() const { return dpi_; }
    // A rectangle as a thread of the manager's process that keeps the process's awareness has it,
    // on a display in `mode`, in the window's own pixels; and the window's client area in the
    // screen's pixels.
    Rect FromManagerProcess(WindowHandle window, const Rect& rect, const DisplayMode& mode) const;
    Rect ScreenClientRect(WindowHandle window) const;

    DisplayMode display_mode() const { return display_; }
    void SetDisplayMode(DisplayMode mode) {
        if (screen_lag_ > 0 && !(mode == display_)) {
            lagged_screen_ = display_;
            lagged_reads_ = screen_lag_;
        }
        display_ = mode;
        display_.bpp = kept_depth_.value_or(mode.bpp);
    }
    DisplayMode desktop_mode() const { return desktop_; }
    // The mode the display returns to when exclusive mode ends; also sets the display.
    void SetDesktopMode(DisplayMode mode) { desktop_ = display_ = mode; }
    // What GetSystemMetrics(SM_CXSCREEN) reports instead of the mode's width, as for a process
    // whose DPI Windows virtualizes; empty for the mode's width.
    void ReportScreenWidth(std::optional<int> width) { reported_width_ = width; }
    // As under Wine, where a process's metrics follow a change of mode a moment later: after
    // each change the next `reads` reads of the screen's size report the mode before it.
    void LagScreenMetrics(int reads) { screen_lag_ = reads; }
    // Another program that puts the display back to `bpp` after every change of mode; empty
    // for none.
    void KeepDepth(std::optional<int> bpp) {
        kept_depth_ = bpp;
        if (bpp) {
            display_.bpp = *bpp;
        }
    }

    // --- a process whose thread does not answer ---
    // Its windows take what is asked of them only when it answers again: a request is held and
    // carried out then, in the order it was made, and a call that would wait for the thread is
    // counted (and its effect held as well).
    void SetThreadState(std::uint32_t process, ThreadState state);
    bool Answering(std::uint32_t process) const { return !hung_.contains(process); }
    // A busy machine's game that answers, yet misses the next `count` questions (Answers).
    void MissQuestions(std::uint32_t process, int count) { missed_[process] = count; }
    // Some change waits for a process that does not answer.
    bool Holding() const;
    // The first change held for `process` is carried out, as the thread takes its first
    // message; the others stay held.
    void DeliverNext(std::uint32_t process);
    // Carries `effect` out on `window` now, or once its process answers again.
    void Deliver(WindowHandle window, std::function<void()> effect);
    // `call` waits for the thread of `window`: counted when that thread does not answer.
    void WouldWait(WindowHandle window, const std::string& call);
    // The same for a broadcast to every top-level window.
    void WouldWaitForAll(const std::string& call);
    const std::vector<std::string>& waits_on_hung_threads() const { return waited_; }

    std::string Label(WindowHandle window) const;

    // --- WindowManager ---
    WindowHandle FindTopLevel(const wchar_t* class_name, const wchar_t* title) override;
    WindowHandle FindChild(WindowHandle parent, WindowHandle after, const wchar_t* class_name,
                           const wchar_t* title) override;
    bool Info(WindowHandle window, WindowInfo& out) override;
    bool Answers(WindowHandle window) override;
    void SetStyle(WindowHandle window, std::uint32_t style) override;
    void SetExStyle(WindowHandle window, std::uint32_t ex_style) override;
    void RefreshFrame(WindowHandle window) override;
    WindowHandle WindowAbove(WindowHandle window) override;
    std::uint32_t WindowProcess(WindowHandle window) override;
    WindowHandle Foreground() override;
    WindowHandle ActiveWindow() override;
    void Activate(WindowHandle window) override;
    void BringToForeground(WindowHandle window) override;
    void Show(WindowHandle window, ShowCommand command) override;
    void Place(WindowHandle window, ZOrder z, int x, int y, int cx, int cy) override;
    int Metric(SystemMetric metric) override;

    // The style bits of its frame and show state, as GetWindowLongW reports them.
    std::uint32_t StyleOf(const SimWindow& window) const;

private:
    void DoPlace(WindowHandle window, ZOrder z, int x, int y, int cx, int cy);
    void DoShow(WindowHandle window, ShowCommand command);
    WindowHandle Search(const std::vector<WindowHandle>& list, WindowHandle after,
                        const wchar_t* class_name, const wchar_t* title) const;
    void RaiseInBand(WindowHandle window);
    void ForegroundToNext(WindowHandle leaving);
    SimWindow* Find(WindowHandle window);

    // A window's own pixels in the manager's thread's, and the other way round.
    int ThreadDpi() const { return dpi_.ThreadDpi(display_); }
    int OwnDpi(const SimWindow& window) const { return dpi_.DpiOf(window.awareness, display_); }

    CallLog& log_;
    SimDpi dpi_{log_, *this};
    std::map<WindowHandle, SimWindow> windows_;
    std::vector<WindowHandle> z_order_;
    std::uintptr_t next_handle_ = 0x100;
    WindowHandle foreground_ = kNoWindow;
    WindowHandle active_ = kNoWindow;
    std::uint32_t own_process_ = 0;
    std::map<SystemMetric, int> metrics_{{SystemMetric::CxDlgFrame, 3},
                                         {SystemMetric::CyDlgFrame, 3},
                                         {SystemMetric::CyCaption, 18}};
    DisplayMode desktop_ = kDesktopMode;
    DisplayMode display_ = kDesktopMode;
    std::optional<int> reported_width_;
    int screen_lag_ = 0;
    int lagged_reads_ = 0;
    DisplayMode lagged_screen_;
    std::optional<int> kept_depth_;
    std::map<std::uint32_t, std::vector<std::function<void()>>> hung_;
    std::map<std::uint32_t, int> missed_;
    std::vector<std::string> waited_;
};

}  // namespace tolvera::sim
