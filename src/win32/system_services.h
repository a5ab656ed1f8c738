// The single-instance mutex and the display-on request.
#pragma once

#include "core/platform.h"
#include "core/startup.h"
#include "win32/handles.h"

namespace tolvera::win32 {

class Win32InstanceLock final : public InstanceLock {
public:
    bool Acquire() override;
    void Release() override { mutex_.reset(); }

private:
    UniqueHandle mutex_;
};

class Win32PowerRequests final : public PowerRequests {
public:
    void KeepDisplayOn(bool on) override;
};

}  // namespace tolvera::win32
