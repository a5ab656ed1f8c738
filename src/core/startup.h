// The program's entry, from the start-up decision to the program end.
#pragma once

#include "core/main_form.h"
#include "core/platform.h"

namespace tolvera {

// The named single-instance mutex; true when this process now holds it.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    virtual bool Acquire() = 0;
    virtual void Release() = 0;
};

struct ManagerPlatform {
    Application& application;
    WindowManager& windows;
    DisplayDriver& display;
    PowerRequests& power;
    InstanceLock& instance;
    DpiAwareness& dpi;
    Economies economies{};
};

// Runs only beside a running game and only once; returns the exit code, 0 on every path.
int ManagerMain(const ManagerPlatform& platform);

}  // namespace tolvera
