/*
 * Copies the screen into memory and measures how exactly the game's picture lies on it.
 * CaptureScreen blits the screen into a 32-bit bitmap and hands back its pixels with the top byte
 * cleared. FindPicture then works on that copy alone, so its ring, share and corner results
 * describe one moment even if the screen changes meanwhile.
 */
#include "e2e/screenshot.h"

#include "common/workbench_layout.h"
#include "standin/gdi.h"

namespace tolvera::wine {

std::optional<Screenshot> CaptureScreen() {
    Screenshot shot;
    shot.width = GetSystemMetrics(SM_CXSCREEN);
    shot.height = GetSystemMetrics(SM_CYSCREEN);
    const WindowDc screen(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.width;
    // A negative height makes the bitmap top-down, so row 0 is the screen's top row, as At's y *
    // width + x needs.
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const UniqueBitmap bitmap(
        CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    if (!bitmap || !memory || bits == nullptr) {
        return std::nullopt;
    }
    {
        const Selection selection(memory.get(), bitmap.get());
        if (!BitBlt(memory.get(), 0, 0, shot.width, shot.height, screen.get(), 0, 0, SRCCOPY)) {
            return std::nullopt;
        }
        // GDI may batch the blit; it has to be carried out before the bits are read directly.
        GdiFlush();
    }
    const auto* first = static_cast<const std::uint32_t*>(bits);
    shot.pixels.assign(first, first + static_cast<std::size_t>(shot.width) * shot.height);
    for (std::uint32_t& pixel : shot.pixels) {
        // The top byte of a BI_RGB pixel carries no defined value.
        pixel &= 0x00ffffff;
    }
    return shot;
}

PictureOnScreen FindPicture(const Screenshot& shot) {
    PictureOnScreen found;
    int own = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const COLORREF colour = shot.At(x, y);
            own += colour == kWorkbenchBackground || colour == kWorkbenchBox ? 1 : 0;
            const bool ring = x == 0 || y == 0 || x == shot.width - 1 || y == shot.height - 1;
            // The post-increment is reached for a miss alone, so the position and colour are
            // stored while the count is still 0.
            if (ring && colour != kPictureFrame && found.frame_misses++ == 0) {
                found.first_miss = POINT{x, y};
                found.first_miss_colour = colour;
            }
        }
    }
    found.picture_share = static_cast<double>(own) / static_cast<double>(shot.pixels.size());
    // Inside the frame, each mark fills its corner of the screen.
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 picks the right side and bit 1 the bottom: corner 2 is bottom left.
        const int left = (corner & 1) != 0 ? shot.width - kCornerMarkSize : 0;
        const int top = (corner & 2) != 0 ? shot.height - kCornerMarkSize : 0;
        bool whole = left >= 0 && top >= 0;
        for (int y = top + 1; whole && y < top + kCornerMarkSize - 1; ++y) {
            for (int x = left + 1; whole && x < left + kCornerMarkSize - 1; ++x) {
                whole = shot.At(x, y) == kCornerMark;
            }
        }
        found.corner_marks += whole ? 1 : 0;
    }
    return found;
}

}  // namespace tolvera::wine
