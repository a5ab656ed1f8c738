// What only the manager under Wine needs of the platform: the calls behind WineServices.
#pragma once

#include <array>
#include <cstddef>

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
    // The process's threads before a DirectDraw call. A fixed table: a growing one would bring
    // in the exception runtime, several times the program's size. The manager has a few dozen
    // threads; any beyond the table count as started during the call.
    std::array<unsigned long, 256> noted_{};
    std::size_t noted_count_ = 0;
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
