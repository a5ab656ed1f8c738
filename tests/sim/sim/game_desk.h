// The desktop of a running game, as the host tests, the walk and the benchmarks start from:
// the shell's taskbar with its Start button, another program's window, the game window and
// its signal window, the game window in front.
#pragma once

#include <cstdint>

#include "sim/sim.h"

namespace tolvera::sim {

inline constexpr std::uint32_t kShellProcess = 10;
inline constexpr std::uint32_t kGameProcess = 200;
inline constexpr std::uint32_t kOtherProcess = 300;
// The first of the processes whose windows pose as the game's, each in a process of its own.
inline constexpr std::uint32_t kHostileProcess = 400;

// Where the signal window stands unless a desk asks for another place.
inline constexpr Rect kDeskSignal{2, 5, 12, 15};

struct Taskbar {
    WindowHandle bar{};
    WindowHandle start{};
};

// The windows of the desk, each added on top of the ones there are.
Taskbar AddTaskbar(SimWindowManager& windows);
WindowHandle AddOtherWindow(SimWindowManager& windows, const Rect& rect);
WindowHandle AddSignalWindow(SimWindowManager& windows, const Rect& rect);
WindowHandle AddGameWindow(SimWindowManager& windows);

struct GameDesk {
    explicit GameDesk(Sim& sim, const Rect& signal_rect = kDeskSignal);

    // The game moves its signal window: left 1 asks for fullscreen, 0 for windowed; top 0
    // allows re-placement.
    void Signal(int left, int top) { windows.MoveTo(signal, left, top); }

    SimWindowManager& windows;
    WindowHandle taskbar{};
    WindowHandle start_button{};
    WindowHandle other{};
    WindowHandle signal{};
    WindowHandle game{};
};

}  // namespace tolvera::sim
