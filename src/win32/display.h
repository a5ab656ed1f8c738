#pragma once

#include "core/platform.h"

namespace tolvera::win32 {

class Win32DisplayDriver final : public DisplayDriver {
public:
    HResult Create(std::unique_ptr<DisplayObject>& out) override;
};

}  // namespace tolvera::win32
