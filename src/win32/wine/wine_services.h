// What only the manager under Wine needs of the platform: the calls behind WineServices.
#pragma once

#include <vector>

#include "core/wine/wine_display.h"
#include "win32/display.h"

namespace tolvera::win32 {

class Win32WineServices final : public WineServices {
public:
    void NoteThreads() override;
    bool AwaitWindowStateThreads(std::chrono::milliseconds timeout) override;
    bool ChangeModeAside(const std::optional<ScreenMode>& mode) override;
    std::optional<ScreenMode> CurrentMode() override;

private:
    std::vector<unsigned long> noted_;
};

// Wine's ntdll exports wine_get_version; Windows' does not.
bool RunningUnderWine();

// DirectDraw as the manager uses it on this system: under Wine through the Wine layer.
class SystemDisplay {
public:
    explicit SystemDisplay(WindowManager& windows)
        : under_wine_(direct_draw_, windows, wine_), wine_layer_(RunningUnderWine()) {}
    DisplayDriver& driver() {
        return wine_layer_ ? static_cast<DisplayDriver&>(under_wine_) : direct_draw_;
    }

private:
    Win32DisplayDriver direct_draw_;
    Win32WineServices wine_;
    WineDisplayDriver under_wine_;
    bool wine_layer_;
};

}  // namespace tolvera::win32
