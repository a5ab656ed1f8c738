/*
 * Computes the rectangles of the workbench's button row and corner marks. Hit testing goes through
 * ButtonRect, so a change to the row moves both.
 */
#include "common/workbench_layout.h"

namespace tolvera::wine {
namespace {

constexpr int kButtonTop = 64;
constexpr int kButtonBottom = 112;
constexpr int kButtonWidth = 144;
constexpr int kButtonGap = 8;

}  // namespace

RECT ButtonRect(WorkbenchButton button) {
    // The enum's value is the place in the row: kReplacement, 2, spans 16 + 2 * 152 = 320 to 464.
    const int left = kWorkbenchContentLeft + static_cast<int>(button) * (kButtonWidth + kButtonGap);
    return RECT{left, kButtonTop, left + kButtonWidth, kButtonBottom};
}

std::optional<WorkbenchButton> ButtonAt(POINT client_point) {
    for (const WorkbenchButton button : kWorkbenchButtons) {
        const RECT rect = ButtonRect(button);
        // PtInRect leaves out the right and bottom edges.
        if (PtInRect(&rect, client_point)) {
            return button;
        }
    }
    return std::nullopt;
}

RECT CornerMark(int corner) {
    // Bit 0 picks the right edge, bit 1 the bottom: corner 3 starts at (776, 576).
    const LONG left = (corner & 1) != 0 ? kPicture.right - kCornerMarkSize : kPicture.left;
    const LONG top = (corner & 2) != 0 ? kPicture.bottom - kCornerMarkSize : kPicture.top;
    return RECT{left, top, left + kCornerMarkSize, top + kCornerMarkSize};
}

}  // namespace tolvera::wine
