#include "reference/reference_poller.h"

#include "core/identities.h"

namespace tolvera::bench {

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

void ReferencePoller::Place(WindowHandle game, bool fullscreen) {
    const int frame_cx = windows_.Metric(SystemMetric::CxDlgFrame);
    const int frame_cy = windows_.Metric(SystemMetric::CyDlgFrame);
    const int caption = windows_.Metric(SystemMetric::CyCaption);
    const int width = kClientWidth + 2 * frame_cx;
    const int height = kClientHeight + 2 * frame_cy + caption;
    if (fullscreen) {
        windows_.Place(game, ZOrder::TopMost, -frame_cx, -(frame_cy + caption), width, height);
    } else {
        windows_.Place(game, ZOrder::NoTopMost, kWindowedX, kWindowedY, width, height);
    }
    windows_.Show(game, ShowCommand::Restore);
    windows_.BringToForeground(game);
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
    switch (command) {
        case ReferenceCommand::GoFullscreen:
        case ReferenceCommand::Show:
            Exclusive(game);
            Place(game, true);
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

}  // namespace tolvera::bench
