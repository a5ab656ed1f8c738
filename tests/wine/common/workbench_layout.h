// Where the workbench draws its parts on the game window's client area: laid out on an
// 800 x 600 design and scaled to the part of the client area that is on the screen, which
// under Wine's exclusive mode is not all of it. The stand-in draws by it, and a test clicks
// and looks at a screenshot by it.
#pragma once

#include <windows.h>

#include <optional>

namespace tolvera::wine {

// Everything the workbench paints lies this far (design pixels) inside the visible part of
// the client area, on this colour: a screenshot's edges tell the client area from a frame.
inline constexpr COLORREF kWorkbenchBackground = RGB(24, 64, 112);
// The fill of the panel's and the timeline's boxes.
inline constexpr COLORREF kWorkbenchBox = RGB(16, 44, 80);
inline constexpr int kWorkbenchMargin = 12;
inline constexpr int kWorkbenchContentLeft = kWorkbenchMargin + 4;
inline constexpr int kDesignWidth = 800;
inline constexpr int kDesignHeight = 600;

enum class WorkbenchButton { kFullscreen, kWindowed, kReplacement, kSwitchAway, kClose };
inline constexpr WorkbenchButton kWorkbenchButtons[] = {
    WorkbenchButton::kFullscreen, WorkbenchButton::kWindowed, WorkbenchButton::kReplacement,
    WorkbenchButton::kSwitchAway, WorkbenchButton::kClose};

// The part of `window`'s client area on its monitor, in client coordinates; all of the client
// area when none of it is.
RECT VisibleClientArea(HWND window);

class WorkbenchLayout {
public:
    explicit WorkbenchLayout(const RECT& area);
    RECT Button(WorkbenchButton button) const;
    std::optional<WorkbenchButton> HitTest(POINT client_point) const;
    RECT Map(int left, int top, int right, int bottom) const;
    int Size(int design) const;

private:
    double scale_;
    double left_;
    double top_;
};

}  // namespace tolvera::wine
