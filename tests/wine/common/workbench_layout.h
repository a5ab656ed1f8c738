// Where the workbench draws its parts on the game window's client area. Like a game's own, its
// picture is 800 x 600 pixels from the client area's top-left corner, unscaled, so that a
// client area that is not exactly the screen shows as a picture cut off or shifted. The
// stand-in draws by it, and a test clicks and looks at a screenshot by it.
#pragma once

#include <windows.h>

#include <optional>

namespace tolvera::wine {

inline constexpr int kDesignWidth = 800;
inline constexpr int kDesignHeight = 600;
inline constexpr RECT kPicture{0, 0, kDesignWidth, kDesignHeight};

// The picture's background, and the fill of the panel's and the timeline's boxes.
inline constexpr COLORREF kWorkbenchBackground = RGB(24, 64, 112);
inline constexpr COLORREF kWorkbenchBox = RGB(16, 44, 80);
// The picture's 1-pixel frame at its edges, and the square mark in each of its corners, in
// colours that nothing else on it has; what a larger client area shows beyond the picture.
inline constexpr COLORREF kPictureFrame = RGB(255, 236, 0);
inline constexpr COLORREF kCornerMark = RGB(255, 0, 200);
inline constexpr int kCornerMarkSize = 24;
inline constexpr COLORREF kBeyondPicture = RGB(0, 0, 0);
inline constexpr int kWorkbenchMargin = 12;
inline constexpr int kWorkbenchContentLeft = kWorkbenchMargin + 4;

enum class WorkbenchButton { kFullscreen, kWindowed, kReplacement, kSwitchAway, kClose };
inline constexpr WorkbenchButton kWorkbenchButtons[] = {
    WorkbenchButton::kFullscreen, WorkbenchButton::kWindowed, WorkbenchButton::kReplacement,
    WorkbenchButton::kSwitchAway, WorkbenchButton::kClose};

// In client coordinates.
RECT ButtonRect(WorkbenchButton button);
std::optional<WorkbenchButton> ButtonAt(POINT client_point);

// The four corner marks, in client coordinates: top left, top right, bottom left, bottom right.
RECT CornerMark(int corner);

}  // namespace tolvera::wine
