#include "core/wine/wine_display.h"

#include <new>
#include <utility>

#include "core/identities.h"

namespace tolvera {
namespace {

constexpr ScreenMode kFullscreenMode{kFullscreenWidth, kFullscreenHeight, kFullscreenBpp,
                                     kFullscreenRefresh};
// Wine's threads take a few ms for an answering game and far longer on a busy machine, where
// each of their changes waits for the game's thread; so the wait goes on in slices for as long
// as the game answers. On such a machine a game that answers misses a single question now and
// then (12 to 15 ms measured on two busy cores), so only kUnansweredQuestions missed in a row,
// each of one tick period, count as a game that does not answer. kWindowStateLongest only ends
// a wait on a Wine thread held by something other than the game.
constexpr std::chrono::milliseconds kWindowStateSlice{100};
constexpr std::chrono::milliseconds kWindowStateLongest{5000};
constexpr int kUnansweredQuestions = 20;
// Every 100 ms while the game is in front: the renewal still comes within a second.
constexpr int kModeLookEvery = 10;
constexpr std::uint32_t kShowState = kWsMinimize | kWsMaximize | kWsVisible;
constexpr std::uint32_t kFrameExStyle = kWsExWindowEdge | kWsExClientEdge;

// A refresh rate of 0 or 1 is the display's default, whatever it is.
constexpr bool IsFullscreenMode(const ScreenMode& mode) {
    return mode.width == kFullscreenMode.width && mode.height == kFullscreenMode.height &&
           mode.bpp == kFullscreenMode.bpp &&
           (mode.refresh <= 1 || mode.refresh == kFullscreenMode.refresh);
}

// Wine's popup style for a window of style `style`.
constexpr std::uint32_t PopupStyle(std::uint32_t style) {
    return (style | kWsPopup | kWsSysMenu) & ~(kWsCaption | kWsThickFrame);
}

class WineDisplayObject final : public DisplayObject {
public:
    WineDisplayObject(std::unique_ptr<DisplayObject> inner, WindowManager& windows,
                      WineServices& wine)
        : inner_(std::move(inner)), windows_(windows), wine_(wine) {}
    WineDisplayObject(const WineDisplayObject&) = delete;
    WineDisplayObject& operator=(const WineDisplayObject&) = delete;

    ~WineDisplayObject() override {
        if (styled_ != kNoWindow && !windows_.Answers(styled_)) {
            wine_.ChangeModeAside(std::nullopt);
        }
        wine_.NoteThreads();
        inner_.reset();
        if (styled_ != kNoWindow && AwaitWindowState(styled_)) {
            GiveStyleBack();
        }
    }

    HResult SetCooperativeLevel(WindowHandle window, std::uint32_t flags) override {
        if ((flags & kDdsclExclusive) == 0) {
            return inner_->SetCooperativeLevel(kNoWindow, flags);
        }
        WindowInfo before;
        windows_.Info(window, before);
        // DirectDraw lets an object without a level set the mode; for a game that does not
        // answer its broadcast would wait, so the mode is changed aside then.
        mode_aside_ = !windows_.Answers(window);
        const bool mode_set =
            mode_aside_
                ? wine_.ChangeModeAside(kFullscreenMode)
                : inner_->SetDisplayMode(kFullscreenMode.width, kFullscreenMode.height,
                                         kFullscreenMode.bpp, kFullscreenMode.refresh, 0) == kDdOk;
        wine_.NoteThreads();
        const HResult result = inner_->SetCooperativeLevel(window, flags);
        // Wine's thread places the window as the manager then does; only its style matters, at
        // the release.
        if (!mode_aside_) {
            AwaitWindowState(window);
        }
        if (result != kDdOk) {
            // Windows would never have left the desktop's mode.
            if (mode_set) {
                wine_.ChangeModeAside(std::nullopt);
            }
            return result;
        }
        styled_ = window;
        style_ = before.style;
        ex_style_ = before.ex_style;
        return result;
    }

    // Where the mode was changed aside, DirectDraw finds the display in it and has nothing to
    // change, but its answer stands: a mode that it refuses is given up.
    HResult SetDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                           std::uint32_t refresh, std::uint32_t flags) override {
        const HResult result = inner_->SetDisplayMode(width, height, bpp, refresh, flags);
        if (result != kDdOk && mode_aside_) {
            wine_.ChangeModeAside(std::nullopt);
        }
        return result;
    }

    // Only an exclusive object holds the mode, and a lost level is reported as it is.
    HResult TestCooperativeLevel() override {
        const HResult result = inner_->TestCooperativeLevel();
        if (result != kDdOk || styled_ == kNoWindow || ++tests_since_look_ < kModeLookEvery) {
            return result;
        }
        tests_since_look_ = 0;
        const std::optional<ScreenMode> now = wine_.CurrentMode();
        return now.has_value() && !IsFullscreenMode(*now) ? kDdErrWrongMode : result;
    }

private:
    // Only while the game's thread answers: for one that does not, Wine's threads cannot end.
    // True once they have ended, as a change made before would be undone by theirs.
    bool AwaitWindowState(WindowHandle window) {
        std::chrono::milliseconds waited{0};
        for (int unanswered = 0; unanswered < kUnansweredQuestions;) {
            if (!windows_.Answers(window)) {
                ++unanswered;
                continue;
            }
            unanswered = 0;
            if (wine_.AwaitWindowStateThreads(kWindowStateSlice)) {
                return true;
            }
            waited += kWindowStateSlice;
            if (waited >= kWindowStateLongest) {
                return false;
            }
        }
        return false;
    }

    // Only where Wine did not: the window still has Wine's popup style, whatever its show state
    // now. What the game itself did to its style meanwhile is left alone.
    void GiveStyleBack() {
        WindowInfo now;
        if (!windows_.Info(styled_, now) || style_ == PopupStyle(style_)) {
            return;
        }
        const bool popup =
            (now.style & ~kShowState) == (PopupStyle(style_) & ~kShowState) &&
            (now.ex_style & ~kWsExTopmost) == (ex_style_ & ~(kFrameExStyle | kWsExTopmost));
        if (!popup) {
            return;
        }
        windows_.SetStyle(styled_, (style_ & ~kShowState) | (now.style & kShowState));
        windows_.SetExStyle(styled_, (ex_style_ & ~kWsExTopmost) | (now.ex_style & kWsExTopmost));
        windows_.RefreshFrame(styled_);
    }

    std::unique_ptr<DisplayObject> inner_;
    WindowManager& windows_;
    WineServices& wine_;
    // The window the exclusive level was taken on, and its style then.
    WindowHandle styled_ = kNoWindow;
    bool mode_aside_ = false;
    int tests_since_look_ = 0;
    std::uint32_t style_ = 0;
    std::uint32_t ex_style_ = 0;
};

}  // namespace

HResult WineDisplayDriver::Create(std::unique_ptr<DisplayObject>& out) {
    std::unique_ptr<DisplayObject> inner;
    const HResult created = inner_.Create(inner);
    if (created != kDdOk) {
        return created;
    }
    // The manager does not throw: an object it cannot allocate is a failed creation.
    out.reset(new (std::nothrow) WineDisplayObject(std::move(inner), windows_, wine_));
    return out ? kDdOk : kEOutOfMemory;
}

}  // namespace tolvera
