/*
 * Calls the caller's predicate on copies of the event list with a stretch left out and goes on
 * from a copy that still fails, first with chunks and then with single events.
 */
#include "shrink.h"

#include <algorithm>

namespace tolvera::walk {
namespace {

Events Without(const Events& events, std::size_t from, std::size_t count) {
    Events rest(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(from));
    rest.insert(rest.end(), events.begin() + static_cast<std::ptrdiff_t>(from + count),
                events.end());
    return rest;
}

}  // namespace

// Delta debugging on the complements first, which drops large stretches quickly, then one
// event at a time until nothing more can go.
Events Shrink(Events events, const std::function<bool(const Events&)>& fails) {
    std::size_t parts = 2;
    while (events.size() >= 2) {
        // Rounded up, so 10 events in 4 parts give chunks of 3, 3, 3 and 1; the short last one is
        // why the count below is capped.
        const std::size_t chunk = (events.size() + parts - 1) / parts;
        bool reduced = false;
        for (std::size_t from = 0; from < events.size(); from += chunk) {
            const Events rest = Without(events, from, std::min(chunk, events.size() - from));
            if (fails(rest)) {
                events = rest;
                parts = std::max<std::size_t>(parts - 1, 2);
                reduced = true;
                break;
            }
        }
        if (!reduced) {
            if (parts >= events.size()) {
                break;
            }
            parts = std::min(events.size(), parts * 2);
        }
    }
    // Losing one event can make another droppable that was needed before, so passes repeat until
    // one removes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        // Going down from the end keeps the indices still to visit valid after a removal.
        for (std::size_t i = events.size(); i-- > 0;) {
            const Events rest = Without(events, i, 1);
            if (fails(rest)) {
                events = rest;
                changed = true;
            }
        }
    }
    if (events.size() == 1 && fails(Events{})) {
        events.clear();
    }
    return events;
}

}  // namespace tolvera::walk
