#pragma once

#include "core/platform.h"

namespace tolvera::win32 {

// DirectDrawCreateEx; each operation of the object is its one DirectDraw call.
class Win32DisplayDriver final : public DisplayDriver {
public:
    HResult Create(std::unique_ptr<DisplayObject>& out) override;
};

}  // namespace tolvera::win32
