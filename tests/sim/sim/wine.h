// Wine's own services, as the manager's Wine layer uses them, on the simulated desktop: a mode
// changed aside takes effect at once, and its broadcast waits for no caller; Wine's threads that
// change a window are the changes held for a window whose process does not answer, or those of
// a slow machine (SimDisplayDriver::SlowWindowState).
#pragma once

#include "core/wine/wine_display.h"
#include "sim/call_log.h"
#include "sim/desktop.h"
#include "sim/display.h"

namespace tolvera::sim {

class SimWineServices final : public WineServices {
public:
    SimWineServices(CallLog& log, SimWindowManager& windows, SimDisplayDriver& display)
        : log_(log), windows_(windows), display_(display) {}

    void NoteThreads() override {}
    bool AwaitWindowStateThreads(std::chrono::milliseconds timeout) override;
    bool ChangeModeAside(const std::optional<ScreenMode>& mode) override;
    // The one mode of the simulated display, which every process sees, as Wine 10 shows it.
    std::optional<ScreenMode> CurrentMode() override;

private:
    CallLog& log_;
    SimWindowManager& windows_;
    SimDisplayDriver& display_;
};

}  // namespace tolvera::sim
