// One run of the manager, from its entry to its exit code, on a fresh simulated desktop
// driven by a list of events, with the manager's promises checked after every tick.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "events.h"
#include "invariants.h"

namespace tolvera::walk {

// Where the ticks of a walk went, so that a change of the weights can be judged.
struct Coverage {
    long long waiting = 0;  // before the link
    long long windowed = 0;
    long long shown = 0;
    long long hidden = 0;
    long long nested = 0;  // inside a running tick: its wait or the message box
    long long fatal_ends = 0;
    long long early_ends = 0;    // the game went, a close request, the end of the session
    long long closing_ends = 0;  // the game closed after the last event
    Coverage& operator+=(const Coverage& other);
};

struct Outcome {
    std::optional<Failure> failure;
    int ticks = 0;
    std::size_t events_used = 0;  // applied before the run ended
    Coverage coverage;
};

// The run as the events make it. When another process's windows took part, the run is
// made again with those windows under harmless titles, and the manager's actions on the
// game and the display must be the same in both.
Outcome Walk(const Events& events);

// The events after which every run closes the game, printed with a failure.
std::string ClosingSequence();

}  // namespace tolvera::walk
