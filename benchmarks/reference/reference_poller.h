// The reference beside which the manager's cost is measured, on the manager's own platform
// interfaces: in each steady state of the game, the platform calls that the state needs in
// every tick of a 10 ms timer, and nothing else. Under Wine it runs on the Win32 adapters
// (benchmarks/wine/poller.cpp), on the host on the simulated desktop, so that both measure
// the same reference.
#pragma once

#include <memory>

#include "core/platform.h"
#include "records/steady_states.h"

namespace tolvera::bench {

using ReferenceState = State;

// The display changes the manager makes, carried out at once, without a tick before them.
enum class ReferenceCommand { GoFullscreen, GoWindowed, Hide, Show };

class ReferencePoller {
public:
    ReferencePoller(WindowManager& windows, DisplayDriver& display, ReferenceState state)
        : windows_(windows), display_(display), state_(state) {}

    // Brings the game into the state as the manager would have; for the hidden state another
    // window is already in front.
    void Setup();
    void Tick();
    void Command(ReferenceCommand command);
    // For a second after a fullscreen command, each call puts the game back where its client
    // area is not the screen; the switcher calls it at every timer tick.
    void FollowUp();

private:
    WindowHandle Game();
    void Exclusive(WindowHandle game);
    void Normal(WindowHandle game);
    void Place(WindowHandle game, bool fullscreen);
    void PlaceBy(WindowHandle game, bool fullscreen, const WindowInfo& info);

    WindowManager& windows_;
    DisplayDriver& display_;
    ReferenceState state_;
    std::unique_ptr<DisplayObject> object_;
    int follow_ups_ = 0;
};

}  // namespace tolvera::bench
