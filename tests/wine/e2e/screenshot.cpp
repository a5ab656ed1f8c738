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
        GdiFlush();
    }
    const auto* first = static_cast<const std::uint32_t*>(bits);
    shot.pixels.assign(first, first + static_cast<std::size_t>(shot.width) * shot.height);
    for (std::uint32_t& pixel : shot.pixels) {
        pixel &= 0x00ffffff;
    }
    return shot;
}

Coverage Cover(const Screenshot& shot) {
    // Narrower than the workbench's margin, so only a frame, a caption or the desktop can
    // show in it.
    constexpr int kBand = kWorkbenchMargin - 4;
    Coverage coverage;
    int own = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const bool is_background = shot.At(x, y) == kWorkbenchBackground;
            own += is_background || shot.At(x, y) == kWorkbenchBox ? 1 : 0;
            const bool edge =
                x < kBand || y < kBand || x >= shot.width - kBand || y >= shot.height - kBand;
            if (edge && !is_background) {
                if (coverage.edge_misses++ == 0) {
                    coverage.first_miss = POINT{x, y};
                    coverage.first_miss_colour = shot.At(x, y);
                }
            } else if (!edge && !is_background) {
                ++coverage.drawn;
            }
        }
    }
    coverage.workbench_share = static_cast<double>(own) / static_cast<double>(shot.pixels.size());
    return coverage;
}

}  // namespace tolvera::wine
