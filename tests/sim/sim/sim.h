// The whole simulated desktop, wired together, and the platform views that the manager
// and its form take.
#pragma once

#include "core/main_form.h"
#include "core/startup.h"
#include "sim/application.h"
#include "sim/call_log.h"
#include "sim/desktop.h"
#include "sim/display.h"
#include "sim/wine.h"

namespace tolvera::sim {

struct Sim {
    Sim() = default;
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    ManagerPlatform Platform() {
        return ManagerPlatform{app, windows, Display(), power, instance, windows.dpi()};
    }
    FormPlatform ForForm() { return FormPlatform{windows, Display(), app, power, windows.dpi()}; }
    // As under Wine: Wine's DirectDraw, and the manager's Wine layer around it for the form
    // made from here on.
    void UnderWine() {
        display.BehaveAs(DirectDrawOf::Wine);
        under_wine_ = true;
    }
    DisplayDriver& Display() {
        return under_wine_ ? static_cast<DisplayDriver&>(wine_display) : display;
    }

    CallLog log;
    SimWindowManager windows{log};
    SimDisplayDriver display{log, windows};
    SimPower power{log};
    SimInstanceLock instance{log};
    SimApplication app{log, windows};
    SimWineServices wine{log, windows, display};
    WineDisplayDriver wine_display{display, windows, wine};

private:
    bool under_wine_ = false;
};

}  // namespace tolvera::sim
