// A screenshot of the whole screen, as this program reads it, and where the game's picture
// stands on it.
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

// Where the game's picture stands on a screenshot. A game draws its 800 x 600 picture from its
// client area's top-left corner, so the picture's 1-pixel frame lies on the screen's outermost
// pixels, and its four corner marks in the screen's corners, only when the client area is
// exactly the screen.
struct PictureOnScreen {
    int frame_misses = 0;  // pixels of the screen's outermost ring not in the frame's colour
    POINT first_miss{-1, -1};
    COLORREF first_miss_colour = 0;
    int corner_marks = 0;      // corners of the screen that hold a whole corner mark
    double picture_share = 0;  // the picture's background and boxes
};

PictureOnScreen FindPicture(const Screenshot& shot);

}  // namespace tolvera::wine
