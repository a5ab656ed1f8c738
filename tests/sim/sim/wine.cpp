/*
 * Answers the manager's Wine layer from the simulated desktop. A call is logged before it is
 * carried out on the shared window manager and display driver, so a refused mode change still
 * shows in the log.
 */
#include "sim/wine.h"

#include <string>

namespace tolvera::sim {

bool SimWineServices::AwaitWindowStateThreads(std::chrono::milliseconds timeout) {
    log_.Add(Call::Counted(Op::AwaitWindowStateThreads, timeout.count()));
    if (windows_.Holding()) {
        windows_.WouldWaitForAll("AwaitWindowStateThreads on");
    }
    return display_.AwaitWindowState(timeout);
}

// A mode that DirectDraw would refuse cannot be set this way either.
bool SimWineServices::ChangeModeAside(const std::optional<ScreenMode>& mode) {
    // An empty mode means the way back to the desktop's own mode. It returns before the refusal
    // check, so a fault set on the display's mode call does not stop it.
    if (!mode.has_value()) {
        log_.Add(Call::ChangeModeAside(std::nullopt));
        windows_.SetDisplayMode(windows_.desktop_mode());
        return true;
    }
    log_.Add(Call::ChangeModeAside(std::pair{mode->width, mode->height}));
    if (display_.Refuses(DdCall::Mode)) {
        return false;
    }
    windows_.SetDisplayMode(
        DisplayMode{static_cast<int>(mode->width), static_cast<int>(mode->height)});
    return true;
}

std::optional<ScreenMode> SimWineServices::CurrentMode() {
    log_.Add(Call::Of(Op::CurrentMode));
    const DisplayMode mode = windows_.display_mode();
    return ScreenMode{static_cast<std::uint32_t>(mode.width),
                      static_cast<std::uint32_t>(mode.height), static_cast<std::uint32_t>(mode.bpp),
                      static_cast<std::uint32_t>(mode.refresh)};
}

}  // namespace tolvera::sim
