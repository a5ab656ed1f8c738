#pragma once

#include "core/platform.h"

namespace tolvera::win32 {

// DirectDrawCreateEx. Under Wine every object also works around what Wine's DirectDraw does
// differently from Windows to a window of another process (display.cpp); on Windows each
// operation is its one DirectDraw call.
class Win32DisplayDriver final : public DisplayDriver {
public:
    explicit Win32DisplayDriver(bool under_wine) : under_wine_(under_wine) {}
    HResult Create(std::unique_ptr<DisplayObject>& out) override;

private:
    bool under_wine_;
};

// Wine's ntdll exports wine_get_version; Windows' does not.
bool RunningUnderWine();

}  // namespace tolvera::win32
