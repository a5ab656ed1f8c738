// The scripted mode: the stand-in starts the manager beside itself, walks through a
// fullscreen request, a windowed request and its own exit, and writes down what it saw.
#pragma once

#include "standin/standin_game.h"

namespace tolvera::wine {

// Runs on a thread of its own while the game's thread pumps its messages; the exit code of
// the stand-in: 0 when every step was seen through.
int RunScript(const StandinOptions& options, HWND game, HWND signal);

}  // namespace tolvera::wine
