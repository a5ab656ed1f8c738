// Shortens a failing event list to one from which no event can be dropped without the
// failure going away.
#pragma once

#include <functional>

#include "events.h"

namespace tolvera::walk {

// `fails` must hold for `events`; the result is a sub-list for which it still holds.
Events Shrink(Events events, const std::function<bool(const Events&)>& fails);

}  // namespace tolvera::walk
