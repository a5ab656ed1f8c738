#include "common/workbench_layout.h"

#include <algorithm>
#include <cmath>

namespace tolvera::wine {
namespace {

constexpr int kButtonTop = 64;
constexpr int kButtonBottom = 112;
constexpr int kButtonWidth = 144;
constexpr int kButtonGap = 8;

}  // namespace

RECT VisibleClientArea(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    RECT on_screen = client;
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&on_screen), 2);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    RECT visible{};
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) ||
        !IntersectRect(&visible, &on_screen, &monitor.rcMonitor)) {
        return client;
    }
    OffsetRect(&visible, client.left - on_screen.left, client.top - on_screen.top);
    return visible;
}

WorkbenchLayout::WorkbenchLayout(const RECT& area) {
    const double width = std::max<LONG>(area.right - area.left, 1);
    const double height = std::max<LONG>(area.bottom - area.top, 1);
    scale_ = std::min(width / kDesignWidth, height / kDesignHeight);
    left_ = area.left + (width - kDesignWidth * scale_) / 2;
    top_ = area.top + (height - kDesignHeight * scale_) / 2;
}

RECT WorkbenchLayout::Map(int left, int top, int right, int bottom) const {
    return RECT{static_cast<LONG>(std::lround(left_ + left * scale_)),
                static_cast<LONG>(std::lround(top_ + top * scale_)),
                static_cast<LONG>(std::lround(left_ + right * scale_)),
                static_cast<LONG>(std::lround(top_ + bottom * scale_))};
}

int WorkbenchLayout::Size(int design) const {
    return static_cast<int>(std::lround(design * scale_));
}

RECT WorkbenchLayout::Button(WorkbenchButton button) const {
    const int index = static_cast<int>(button);
    const int left = kWorkbenchContentLeft + index * (kButtonWidth + kButtonGap);
    return Map(left, kButtonTop, left + kButtonWidth, kButtonBottom);
}

std::optional<WorkbenchButton> WorkbenchLayout::HitTest(POINT client_point) const {
    for (const WorkbenchButton button : kWorkbenchButtons) {
        const RECT rect = Button(button);
        if (PtInRect(&rect, client_point)) {
            return button;
        }
    }
    return std::nullopt;
}

}  // namespace tolvera::wine
