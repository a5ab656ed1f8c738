// A screenshot of the whole screen, as this program reads it, and how much of it the
// workbench covers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tolvera::wine {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
    COLORREF At(int x, int y) const {
        const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * width + x];
        return RGB((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
    }
};

// The screen's pixels now; none when the screen cannot be read.
std::optional<Screenshot> CaptureScreen();

struct Coverage {
    int edge_misses = 0;  // pixels of the screen's edge band that are not the background
    POINT first_miss{-1, -1};
    COLORREF first_miss_colour = 0;
    double workbench_share = 0;  // the background's and the boxes' colours
    int drawn = 0;               // pixels inside the band in another colour than the background
};

// Whether the screen's edge band is all the workbench's background, that is the game's
// client area and no frame, caption or desktop, and how much of the screen the workbench fills.
Coverage Cover(const Screenshot& shot);

}  // namespace tolvera::wine
