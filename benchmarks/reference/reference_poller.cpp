#include "reference/reference_poller.h"

#include "core/identities.h"

namespace tolvera::bench {
namespace {

constexpr int kFollowUps = 100;  // a second of 10 ms ticks

}  // namespace

WindowHandle ReferencePoller::Game() {
    return windows_.FindTopLevel(kGameClass, kGameTitle);
}

void ReferencePoller::Exclusive(WindowHandle game) {
    object_.reset();
    if (display_.Create(object_) == kDdOk &&
        object_->SetCooperativeLevel(game, kDdsclFullscreen | kDdsclExclusive) == kDdOk) {
        object_->SetDisplayMode(kFullscreenWidth, kFullscreenHeight, kFullscreenBpp,
                                kFullscreenRefresh, 0);
    }
}

void ReferencePoller::Normal(WindowHandle game) {
    object_.reset();
    if (display_.Create(object_) == kDdOk) {
        object_->SetCooperativeLevel(game, kDdsclNormal);
    }
}

// By the frame the window has, as the client area must be the screen whatever its style; a
// minimized window's frame cannot be read, so it is placed by the metrics and then once more
// when its restore has brought it back.
void ReferencePoller::Place(WindowHandle game, bool fullscreen) {
    const int frame_cx = windows_.Metric(SystemMetric::CxDlgFrame);
    const int frame_cy = windows_.Metric(SystemMetric::CyDlgFrame);
    const int caption = windows_.Metric(SystemMetric::CyCaption);
    WindowInfo info;
    const bool minimized = !windows_.Info(game, info) || (info.style & kWsMinimize) != 0;
    if (minimized) {
        info.window = Rect{0, 0, 2 * frame_cx, 2 * frame_cy + caption};
        info.client = Rect{frame_cx, frame_cy + caption, frame_cx, frame_cy + caption};
    }
    PlaceBy(game, fullscreen, info);
    windows_.Show(game, ShowCommand::Restore);
    windows_.BringToForeground(game);
    if (minimized && windows_.Info(game, info)) {
        PlaceBy(game, fullscreen, info);
    }
}

void ReferencePoller::PlaceBy(WindowHandle game, bool fullscreen, const WindowInfo& info) {
    const int left = info.client.left - info.window.left;
    const int top = info.client.top - info.window.top;
    const int width = kClientWidth + (info.window.right - info.window.left) -
                      (info.client.right - info.client.left);
    const int height = kClientHeight + (info.window.bottom - info.window.top) -
                       (info.client.bottom - info.client.top);
    if (fullscreen) {
        windows_.Place(game, ZOrder::TopMost, -left, -top, width, height);
    } else {
        windows_.Place(game, ZOrder::NoTopMost, kWindowedX, kWindowedY, width, height);
    }
}

void ReferencePoller::Setup() {
    switch (state_) {
        case ReferenceState::Windowed:
            break;
        case ReferenceState::TopZero:
        case ReferenceState::TopOne:
        case ReferenceState::LevelLost:
            Command(ReferenceCommand::GoFullscreen);
            break;
        case ReferenceState::Hidden:
            Command(ReferenceCommand::Hide);
            break;
    }
}

// While the level is lost only its return and the game's exit matter.
void ReferencePoller::Tick() {
    const WindowHandle game = Game();
    if (state_ == ReferenceState::LevelLost) {
        if (object_) {
            object_->TestCooperativeLevel();
        }
        return;
    }
    const WindowHandle signal = windows_.FindTopLevel(kGameClass, kSignalTitle);
    if (signal != kNoWindow) {
        WindowInfo info;
        windows_.Info(signal, info);
    }
    windows_.Foreground();
    const WindowHandle taskbar = windows_.FindTopLevel(kTaskbarClass, nullptr);
    windows_.FindChild(taskbar, kNoWindow, kStartButtonClass, nullptr);
    if (state_ == ReferenceState::Windowed) {
        return;
    }
    if (object_) {
        object_->TestCooperativeLevel();
    }
    if (state_ == ReferenceState::Hidden) {
        return;
    }
    windows_.Metric(SystemMetric::CxScreen);
    if (state_ == ReferenceState::TopZero) {
        Place(game, true);
    }
}

void ReferencePoller::Command(ReferenceCommand command) {
    const WindowHandle game = Game();
    object_.reset();
    follow_ups_ = 0;
    switch (command) {
        case ReferenceCommand::GoFullscreen:
        case ReferenceCommand::Show:
            Exclusive(game);
            Place(game, true);
            follow_ups_ = kFollowUps;
            if (command == ReferenceCommand::Show) {
                windows_.Activate(game);
            }
            break;
        case ReferenceCommand::GoWindowed:
            Normal(game);
            Place(game, false);
            break;
        case ReferenceCommand::Hide:
            Normal(game);
            windows_.Show(game, ShowCommand::Minimize);
            break;
    }
}

// The adapters' restore is asynchronous, carried out by the game's thread: a window that was
// minimized comes back where the restore takes it, after the placement, and Wine's DirectDraw
// may restyle it later still. The manager follows each placement up; so does the reference,
// or its return would never show the picture on the screen.
void ReferencePoller::FollowUp() {
    if (follow_ups_ == 0) {
        return;
    }
    --follow_ups_;
    const WindowHandle game = Game();
    WindowInfo info;
    if (windows_.Info(game, info) && (info.style & kWsMinimize) == 0 &&
        info.client != kFullscreenClient) {
        PlaceBy(game, true, info);
    }
}

}  // namespace tolvera::bench
