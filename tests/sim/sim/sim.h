// The whole simulated desktop, wired together, and the platform views that the manager
// and its form take.
#pragma once

#include "core/main_form.h"
#include "core/startup.h"
#include "sim/application.h"
#include "sim/call_log.h"
#include "sim/desktop.h"
#include "sim/display.h"

namespace tolvera::sim {

struct Sim {
    Sim() = default;
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    ManagerPlatform Platform() { return ManagerPlatform{app, windows, display, power, instance}; }
    FormPlatform ForForm() { return FormPlatform{windows, display, app, power}; }

    CallLog log;
    SimWindowManager windows{log};
    SimDisplayDriver display{log, windows};
    SimPower power{log};
    SimInstanceLock instance{log};
    SimApplication app{log, windows};
};

}  // namespace tolvera::sim
