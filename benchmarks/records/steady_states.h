// The game's steady states in which the benchmarks measure the manager beside the reference
// poller. The Wine driver and the host calls benchmark both take them from here, and the
// report names the host figures it misses by them.
#pragma once

namespace tolvera::bench {

enum class State { Windowed, TopZero, TopOne, Hidden, LevelLost };

struct SteadyState {
    State state;
    const char* key;    // as --states names it and the figures' keys carry it
    const char* label;  // as the figures' names carry it
    // The signal that leads into the state; the hidden state also has another window in
    // front, the lost level a display that answers every level test DDERR_NOEXCLUSIVEMODE.
    int left;
    int top;
};

inline constexpr SteadyState kSteadyStates[] = {
    {State::Windowed, "windowed", "linked, windowed", 0, 7},
    {State::TopZero, "front_top0", "fullscreen in front, top 0", 1, 0},
    {State::TopOne, "front_top1", "fullscreen in front, top 1", 1, 1},
    {State::Hidden, "hidden", "hidden", 1, 7},
    {State::LevelLost, "lost", "level lost", 1, 7},
};

// A lost level is held only for the exact figures: the CPU it costs has a section of its own.
constexpr bool CpuMeasured(State state) {
    return state != State::LevelLost;
}

}  // namespace tolvera::bench
