/*
 * Keeps a desktop in memory: a map of windows by handle and a list of the top-level ones,
 * frontmost first. A platform call logs itself first and then reads or changes that state, while
 * the calls a test uses to arrange the world are not logged. Most changes asked of a window pass
 * through Deliver, which runs them at once or queues them while the window's process is hung, so a
 * queued change looks its window up again when it runs. Rectangles are stored in each window's own
 * pixels and converted to the calling thread's on the way in and out.
 */
#include "sim/desktop.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "core/identities.h"

namespace tolvera::sim {
namespace {

// A null class or title matches anything; otherwise the whole string must be equal, case included.
bool Matches(const SimWindow& window, const wchar_t* class_name, const wchar_t* title) {
    if (class_name != nullptr && window.traits.class_name != class_name) {
        return false;
    }
    return title == nullptr || window.traits.title == title;
}

}  // namespace

WindowHandle SimWindowManager::AddWindow(const WindowTraits& traits) {
    // Handles count up from 0x100 in steps of 4, shared with AddChild, and are not reused after
    // Remove, so an old handle cannot come to mean a newer window.
    const WindowHandle handle{next_handle_};
    next_handle_ += 4;
    const bool main_form = traits.class_name == kMainFormClass;
    windows_[handle] =
        SimWindow{traits, dpi_.ForNewWindow(traits.process, main_form), kNoWindow, {}};
    // The window must be in the map by now, because RaiseInBand reads its topmost flag from there.
    RaiseInBand(handle);
    return handle;
}

WindowHandle SimWindowManager::AddChild(WindowHandle parent, const WindowTraits& traits) {
    // Throws for an unknown parent before a handle is used up. The child goes into its parent's
    // list and not into the z-order, so a top-level search does not find it.
    SimWindow& owner = Edit(parent);
    const WindowHandle handle{next_handle_};
    next_handle_ += 4;
    owner.children.push_back(handle);
    windows_[handle] = SimWindow{traits, dpi_.ForNewWindow(traits.process, false), parent, {}};
    return handle;
}

void SimWindowManager::Remove(WindowHandle window) {
    SimWindow* found = Find(window);
    if (found == nullptr) {
        return;
    }
    // A copy, because each child's Remove erases that child from the very list being walked.
    const std::vector<WindowHandle> children = found->children;
    for (WindowHandle child : children) {
        Remove(child);
    }
    found = Find(window);
    if (found->parent != kNoWindow) {
        auto& siblings = Edit(found->parent).children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    // Done while the window is still in the map and the z-order; ForegroundToNext is told which
    // one to skip. The active window gets no successor, it is just cleared.
    if (foreground_ == window) {
        ForegroundToNext(window);
    }
    if (active_ == window) {
        active_ = kNoWindow;
    }
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), window), z_order_.end());
    windows_.erase(window);
}

bool SimWindowManager::Exists(WindowHandle window) const {
    return windows_.contains(window);
}

const SimWindow& SimWindowManager::Get(WindowHandle window) const {
    const auto it = windows_.find(window);
    if (it == windows_.end()) {
        throw std::out_of_range("no such simulated window");
    }
    return it->second;
}

// Throws for an unknown window, where Find returns null. The reference holds until that window is
// removed, since map entries do not move when others come and go.
SimWindow& SimWindowManager::Edit(WindowHandle window) {
    SimWindow* found = Find(window);
    if (found == nullptr) {
        throw std::out_of_range("no such simulated window");
    }
    return *found;
}

// Keeps the size and sets the top left corner. An 800 wide window moved to left 2147483000 gets
// its right edge clipped to 2147483647, so it is 647 wide from then on, and a later move keeps
// that width.
void SimWindowManager::MoveTo(WindowHandle window, int left, int top) {
    Rect& rect = Edit(window).traits.rect;
    // The far edges saturate, so that a test may move a window to the ends of the range.
    const auto far_edge = [](std::int64_t near, std::int64_t extent) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(near + extent, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    };
    // Measured in 64 bits, as the distance between two 32-bit edges may not fit in 32.
    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    rect = Rect{left, top, far_edge(left, width), far_edge(top, height)};
    Edit(window).stale_client.reset();
}

// Takes effect at once even if the window's process is hung, and does not apply max_track, unlike
// Place. ZOrder::Top leaves the topmost flag alone, so the window rises within the band it is in.
void SimWindowManager::Arrange(WindowHandle window, ZOrder z, const Rect& rect) {
    SimWindow& found = Edit(window);
    if (!found.minimized) {
        found.traits.rect = rect;
    }
    found.stale_client.reset();
    if (z == ZOrder::TopMost) {
        found.traits.topmost = true;
    } else if (z == ZOrder::NoTopMost) {
        found.traits.topmost = false;
    }
    RaiseInBand(window);
}

void SimWindowManager::Maximize(WindowHandle window) {
    SimWindow& found = Edit(window);
    // Maximizing twice must not overwrite the place to restore to with the maximized rectangle.
    if (!found.maximized) {
        found.restored_rect = found.traits.rect;
    }
    const Rect frame = FrameOf(found);
    // The display's size is in monitor pixels and the window's rectangle in its own, so the screen
    // is converted before the frame is added.
    const Rect screen =
        MapRect({0, 0, display_.width, display_.height}, OwnDpi(found), dpi_.MonitorDpi(display_));
    // The frame hangs over the screen's edges so that the client area fills it. With a caption
    // frame of 3, 21, 3, 3 on 1280 by 1024 and no scaling, the window is -3, -21, 1283, 1027 and
    // its client area 0, 0, 1280, 1024.
    found.traits.rect =
        Rect{-frame.left, -frame.top, screen.right + frame.right, screen.bottom + frame.bottom};
    found.maximized = true;
    found.minimized = false;
    found.stale_client.reset();
}

// The result holds four thicknesses, not a position. A test's own frame is returned as given,
// already in the window's pixels; only the caption frame is scaled.
Rect SimWindowManager::FrameOf(const SimWindow& window) const {
    if (window.traits.frame == WindowFrame::None) {
        return Rect{};
    }
    if (window.traits.frame == WindowFrame::Own) {
        return window.traits.own_frame;
    }
    // The metrics' own pixels are those of an unaware program.
    const auto metric = [this, &window](SystemMetric m) {
        return MulDiv(metrics_.at(m), OwnDpi(window), kBaseDpi);
    };
    const int cx = metric(SystemMetric::CxDlgFrame);
    const int cy = metric(SystemMetric::CyDlgFrame);
    // The caption adds to the top only: with the default metrics at base DPI the frame is 3, 21,
    // 3, 3, and at twice that DPI 6, 42, 6, 6.
    return Rect{cx, cy + metric(SystemMetric::CyCaption), cx, cy};
}

Rect SimWindowManager::ClientRect(WindowHandle window) const {
    const SimWindow& found = Get(window);
    if (found.minimized) {
        // An empty rectangle at the icon's corner; the stored rectangle is left out because it
        // says where a restore goes.
        return Rect{kIconRect.left, kIconRect.top, kIconRect.left, kIconRect.top};
    }
    // Saturated, for windows at the ends of the range; a window smaller than its frame has an
    // empty client area.
    const auto edge = [](std::int64_t value) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    };
    const Rect& outer = found.traits.rect;
    const Rect frame = FrameOf(found);
    const std::int32_t left = edge(std::int64_t{outer.left} + frame.left);
    const std::int32_t top = edge(std::int64_t{outer.top} + frame.top);
    // The far edges are held at or beyond the near ones: a window from 0 to 4 with a frame of 3 on
    // each side has left 3 and right 3, not 1.
    return Rect{left, top, std::max(left, edge(std::int64_t{outer.right} - frame.right)),
                std::max(top, edge(std::int64_t{outer.bottom} - frame.bottom))};
}

Rect SimWindowManager::FromManagerProcess(WindowHandle window, const Rect& rect,
                                          const DisplayMode& mode) const {
    // Both scales are taken for the given mode, which need not be the one the display is in now.
    return MapRect(rect, dpi_.DpiOf(Get(window).awareness, mode), dpi_.ProcessDpi(mode));
}

Rect SimWindowManager::ScreenClientRect(WindowHandle window) const {
    return MapRect(ClientRect(window), dpi_.MonitorDpi(display_), OwnDpi(Get(window)));
}

// False when either window is not in the z-order, as a child is not, and for a window compared
// with itself.
bool SimWindowManager::IsAbove(WindowHandle upper, WindowHandle lower) const {
    const auto a = std::find(z_order_.begin(), z_order_.end(), upper);
    const auto b = std::find(z_order_.begin(), z_order_.end(), lower);
    return a != z_order_.end() && b != z_order_.end() && a < b;
}

void SimWindowManager::SetMetric(SystemMetric metric, int value) {
    metrics_[metric] = value;
}

std::string SimWindowManager::Label(WindowHandle window) const {
    if (window == kNoWindow) {
        return "null";
    }
    const auto it = windows_.find(window);
    // The label goes away with the window, so calls on a removed window are logged by handle, like
    // those on an unlabelled one.
    if (it == windows_.end() || it->second.traits.label.empty()) {
        return "#" + Hex(static_cast<std::uintptr_t>(window));
    }
    return it->second.traits.label;
}

WindowHandle SimWindowManager::FindTopLevel(const wchar_t* class_name, const wchar_t* title) {
    log_.Add(Call::FindTopLevel(class_name, title));
    // The list runs front to back, so of several matches the frontmost is returned.
    return Search(z_order_, kNoWindow, class_name, title);
}

WindowHandle SimWindowManager::FindChild(WindowHandle parent, WindowHandle after,
                                         const wchar_t* class_name, const wchar_t* title) {
    log_.Add(Call::FindChild(Label(parent), Label(after), class_name, title));
    // Without a parent the search runs over the top-level windows, as FindWindowEx does.
    if (parent == kNoWindow) {
        return Search(z_order_, after, class_name, title);
    }
    const SimWindow* owner = Find(parent);
    if (owner == nullptr) {
        return kNoWindow;
    }
    return Search(owner->children, after, class_name, title);
}

// On failure `out` is left untouched.
bool SimWindowManager::Info(WindowHandle window, WindowInfo& out) {
    log_.Add(Call::On(Op::Info, Label(window)));
    const SimWindow* found = Find(window);
    if (found == nullptr || found->info_fails) {
        return false;
    }
    const int own = OwnDpi(*found);
    // A minimized window is reported at its icon's place, although its stored rectangle still says
    // where it restores to.
    out.window = MapRect(found->minimized ? kIconRect : found->traits.rect, ThreadDpi(), own);
    // After a change of frame the old client area is reported until something clears it:
    // RefreshFrame, a move, a placement or a show command.
    out.client = MapRect(found->stale_client.value_or(ClientRect(window)), ThreadDpi(), own);
    out.style = StyleOf(*found);
    out.ex_style = (found->traits.topmost ? kWsExTopmost : 0) |
                   (found->traits.frame != WindowFrame::None ? kWsExWindowEdge : 0);
    return true;
}

WindowHandle SimWindowManager::WindowAbove(WindowHandle window) {
    log_.Add(Call::On(Op::WindowAbove, Label(window)));
    const auto it = std::find(z_order_.begin(), z_order_.end(), window);
    // The frontmost window has nothing above it, and a child or unknown window is not in the list;
    // these give kNoWindow.
    return it == z_order_.end() || it == z_order_.begin() ? kNoWindow : *(it - 1);
}

std::uint32_t SimWindowManager::WindowProcess(WindowHandle window) {
    log_.Add(Call::On(Op::WindowProcess, Label(window)));
    const SimWindow* found = Find(window);
    return found == nullptr ? 0 : found->traits.process;
}

WindowHandle SimWindowManager::Foreground() {
    log_.Add(Call::Of(Op::Foreground));
    return foreground_;
}

WindowHandle SimWindowManager::ActiveWindow() {
    log_.Add(Call::Of(Op::ActiveWindow));
    return active_;
}

void SimWindowManager::Activate(WindowHandle window) {
    log_.Add(Call::On(Op::Activate, Label(window)));
    // SetActiveWindow fails for a window of another thread's queue.
    const SimWindow* found = Find(window);
    if (found != nullptr && found->traits.process == own_process_) {
        active_ = window;
    }
}

// The foreground changes at once; the window's thread raises it when it takes the activation.
void SimWindowManager::BringToForeground(WindowHandle window) {
    log_.Add(Call::On(Op::BringToForeground, Label(window)));
    const SimWindow* found = Find(window);
    if (found == nullptr || found->parent != kNoWindow) {
        return;
    }
    // Set outside Deliver, so a hung window can be the foreground one while still lying behind
    // others.
    foreground_ = window;
    Deliver(window, [this, window] {
        // The window may have been removed while this was held, and RaiseInBand throws for a
        // window that is not in the map.
        if (Exists(window)) {
            RaiseInBand(window);
        }
    });
}

void SimWindowManager::Show(WindowHandle window, ShowCommand command) {
    log_.Add(Call::Show(Label(window), command));
    Deliver(window, [this, window, command] { DoShow(window, command); });
}

void SimWindowManager::DoShow(WindowHandle window, ShowCommand command) {
    SimWindow* found = Find(window);
    if (found == nullptr) {
        return;
    }
    found->stale_client.reset();
    if (command == ShowCommand::Minimize) {
        // The maximized flag stays set, so the next restore brings the window back maximized and
        // only one after that returns it to restored_rect.
        found->minimized = true;
        if (foreground_ == window) {
            ForegroundToNext(window);
        }
        return;
    }
    // A restore takes a minimized window back to where it was, maximized or not, and a
    // maximized one back to where it was before.
    if (found->maximized && !found->minimized) {
        // A window flagged as maximized without a saved rectangle stays where it is.
        found->traits.rect = found->restored_rect.value_or(found->traits.rect);
        found->restored_rect.reset();
        found->maximized = false;
    }
    found->minimized = false;
    found->traits.visible = true;
}

void SimWindowManager::Place(WindowHandle window, ZOrder z, int x, int y, int cx, int cy) {
    log_.Add(Call::Place(Label(window), z, x, y, cx, cy));
    // Converted as the call is made, each value on its own, as Windows does.
    const SimWindow* found = Find(window);
    // Both scales are captured now, so a held request keeps the conversion of the moment it was
    // made even if the mode changes before delivery. With the thread at twice the window's DPI, an
    // x of 100 becomes 50.
    const int to = found != nullptr ? OwnDpi(*found) : ThreadDpi();
    const int from = ThreadDpi();
    Deliver(window, [=, this] {
        DoPlace(window, z, MulDiv(x, to, from), MulDiv(y, to, from), MulDiv(cx, to, from),
                MulDiv(cy, to, from));
    });
}

void SimWindowManager::DoPlace(WindowHandle window, ZOrder z, int x, int y, int cx, int cy) {
    SimWindow* found = Find(window);
    if (found == nullptr) {
        return;
    }
    // The limit applies after conversion, in the window's own pixels, and shortens the size
    // without moving the top left corner.
    if (const std::optional<Extent>& most = found->traits.max_track; most.has_value()) {
        cx = std::min(cx, most->cx);
        cy = std::min(cy, most->cy);
    }
    // A minimized window's icon moves; where its restore takes it does not.
    if (!found->minimized) {
        found->traits.rect = Rect{x, y, x + cx, y + cy};
    }
    found->stale_client.reset();
    // A child is not in the z-order, and RaiseInBand would insert it there.
    if (found->parent != kNoWindow) {
        return;
    }
    // HWND_TOP keeps the window in its band; the other two move it between bands.
    if (z == ZOrder::TopMost) {
        found->traits.topmost = true;
    } else if (z == ZOrder::NoTopMost) {
        found->traits.topmost = false;
    }
    RaiseInBand(window);
}

bool SimWindowManager::Answers(WindowHandle window) {
    log_.Add(Call::On(Op::Answers, Label(window)));
    const SimWindow* found = Find(window);
    if (found == nullptr) {
        return false;
    }
    // The count belongs to the process, so its windows share it, and each question uses one up
    // even while the process is hung. After MissQuestions with 2, two questions fail and the third
    // gets the real answer.
    if (int& missed = missed_[found->traits.process]; missed > 0) {
        --missed;
        return false;
    }
    return Answering(found->traits.process);
}

void SimWindowManager::SetStyle(WindowHandle window, std::uint32_t style) {
    log_.Add(Call::SetStyle(Op::SetStyle, Label(window), style));
    // Noted before the effect is handed over; the call itself does not block, and the effect may
    // still be held.
    WouldWait(window, "SetStyle");
    Deliver(window, [this, window, style] {
        if (SimWindow* found = Find(window); found != nullptr) {
            // WS_CAPTION consists of two bits, so both must be set; a border alone counts as no
            // caption. The thick frame matters only together with a caption, and the other style
            // bits are not taken over.
            const WindowFrame frame = (style & kWsCaption) != kWsCaption ? WindowFrame::None
                                      : (style & kWsThickFrame) != 0     ? WindowFrame::Own
                                                                         : WindowFrame::Caption;
            // Must be taken before the frame changes, and once only, so that after several changes
            // it is still the area from before the first. An 806 by 624 window at 0, 0 losing its
            // caption keeps reporting 3, 21, 803, 621 until it is refreshed, then 0, 0, 806, 624.
            if (frame != found->traits.frame && !found->stale_client) {
                found->stale_client = ClientRect(window);
            }
            found->traits.frame = frame;
        }
    });
}

// The value goes to the log only; Info derives the extended style from the topmost flag and the
// frame.
void SimWindowManager::SetExStyle(WindowHandle window, std::uint32_t ex_style) {
    log_.Add(Call::SetStyle(Op::SetExStyle, Label(window), ex_style));
    WouldWait(window, "SetExStyle");
}

// Ends the stale period that SetStyle began. No wait is counted here, but a hung process still
// holds the refresh back.
void SimWindowManager::RefreshFrame(WindowHandle window) {
    log_.Add(Call::On(Op::RefreshFrame, Label(window)));
    Deliver(window, [this, window] {
        if (SimWindow* found = Find(window); found != nullptr) {
            found->stale_client.reset();
        }
    });
}

void SimWindowManager::SetThreadState(std::uint32_t process, ThreadState state) {
    if (state == ThreadState::Hung) {
        // Marking a hung process as hung again keeps what is already queued for it.
        hung_.try_emplace(process);
        return;
    }
    const auto it = hung_.find(process);
    if (it == hung_.end()) {
        return;
    }
    const std::vector<std::function<void()>> held = std::move(it->second);
    // Erased before the effects run, so that the process counts as answering and anything they
    // deliver in turn takes effect at once.
    hung_.erase(it);
    for (const std::function<void()>& effect : held) {
        effect();
    }
}

void SimWindowManager::DeliverNext(std::uint32_t process) {
    const auto it = hung_.find(process);
    if (it == hung_.end() || it->second.empty()) {
        return;
    }
    const std::function<void()> effect = std::move(it->second.front());
    // Taken off the queue before it runs. The process remains hung even when its queue is empty,
    // so new requests are still held.
    it->second.erase(it->second.begin());
    effect();
}

bool SimWindowManager::Holding() const {
    return std::any_of(hung_.begin(), hung_.end(),
                       [](const auto& entry) { return !entry.second.empty(); });
}

void SimWindowManager::Deliver(WindowHandle window, std::function<void()> effect) {
    const SimWindow* found = Find(window);
    if (found == nullptr) {
        return;
    }
    // Being in the map is what makes a process hung, whatever its queue holds. An effect for an
    // unknown window is dropped above.
    if (const auto it = hung_.find(found->traits.process); it != hung_.end()) {
        it->second.push_back(std::move(effect));
        return;
    }
    effect();
}

void SimWindowManager::WouldWait(WindowHandle window, const std::string& call) {
    const SimWindow* found = Find(window);
    if (found != nullptr && !Answering(found->traits.process)) {
        waited_.push_back(call + " " + Label(window));
    }
}

// Counted per window: a hung process with two top-level windows adds two entries.
void SimWindowManager::WouldWaitForAll(const std::string& call) {
    for (WindowHandle window : z_order_) {
        WouldWait(window, call);
    }
}

// A popup is what Wine's exclusive level makes of a window with a caption: its other bits kept.
std::uint32_t SimWindowManager::StyleOf(const SimWindow& window) const {
    // Given to every window, whatever its frame.
    std::uint32_t style = kWsSysMenu | kWsMinimizeBox;
    switch (window.traits.frame) {
        case WindowFrame::Caption:
            style |= kWsCaption;
            break;
        case WindowFrame::Own:
            style |= kWsCaption | kWsThickFrame;
            break;
        case WindowFrame::None:
            style |= kWsPopup;
            break;
    }
    return style | (window.traits.visible ? kWsVisible : 0) | (window.minimized ? kWsMinimize : 0) |
           (window.maximized ? kWsMaximize : 0);
}

int SimWindowManager::Metric(SystemMetric metric) {
    log_.Add(Call::Metric(metric));
    if (metric == SystemMetric::CxScreen || metric == SystemMetric::CyScreen) {
        // Each read of the width or the height uses up one lagged read. With a lag of 2 and a
        // change from 1280 by 1024 to 800 by 600, the width reads 1280, the height 1024, and the
        // next width 800, scaling aside.
        const DisplayMode screen = lagged_reads_ > 0 ? lagged_screen_ : display_;
        lagged_reads_ = std::max(lagged_reads_ - 1, 0);
        const int thread_dpi = dpi_.ThreadDpi(screen);
        if (metric == SystemMetric::CxScreen) {
            // An overriding width is returned as it is, without scaling; the height has no such
            // override.
            return reported_width_.value_or(
                MulDiv(screen.width, thread_dpi, dpi_.MonitorDpi(screen)));
        }
        return MulDiv(screen.height, thread_dpi, dpi_.MonitorDpi(screen));
    }
    const auto it = metrics_.find(metric);
    // These metrics are stored at base DPI and scaled to the calling thread's; one that was not
    // set reads 0.
    return it == metrics_.end() ? 0 : MulDiv(it->second, ThreadDpi(), kBaseDpi);
}

// The search starts behind `after`, so passing each result back in walks through all matches. If
// `after` is no longer in the list, nothing is found.
WindowHandle SimWindowManager::Search(const std::vector<WindowHandle>& list, WindowHandle after,
                                      const wchar_t* class_name, const wchar_t* title) const {
    auto it = list.begin();
    if (after != kNoWindow) {
        it = std::find(list.begin(), list.end(), after);
        if (it == list.end()) {
            return kNoWindow;
        }
        ++it;
    }
    for (; it != list.end(); ++it) {
        if (Matches(windows_.at(*it), class_name, title)) {
            return *it;
        }
    }
    return kNoWindow;
}

// Moves the window to the front of its band, adding it if it is new. With T1 and T2 topmost in T1,
// T2, A, B, raising B gives T1, T2, B, A; if B is topmost it gives B, T1, T2, A.
void SimWindowManager::RaiseInBand(WindowHandle window) {
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), window), z_order_.end());
    auto position = z_order_.begin();
    if (!windows_.at(window).traits.topmost) {
        // The first window that is not topmost marks the start of the normal band; if there is
        // none, the window goes to the end.
        position = std::find_if(z_order_.begin(), z_order_.end(),
                                [this](WindowHandle w) { return !windows_.at(w).traits.topmost; });
    }
    z_order_.insert(position, window);
}

// Picks the frontmost visible window that is not minimized; if there is none, no window has the
// foreground. The active window is not touched.
void SimWindowManager::ForegroundToNext(WindowHandle leaving) {
    foreground_ = kNoWindow;
    for (WindowHandle candidate : z_order_) {
        const SimWindow& w = windows_.at(candidate);
        if (candidate != leaving && w.traits.visible && !w.minimized) {
            foreground_ = candidate;
            return;
        }
    }
}

SimWindow* SimWindowManager::Find(WindowHandle window) {
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

}  // namespace tolvera::sim
