// The scripted mode: the stand-in starts the manager beside itself, walks through a
// fullscreen request (with --switch-away also a switch away and back), a windowed request and
// its own exit, and writes down what it saw.
#pragma once

#include "standin/standin_game.h"

namespace tolvera::wine {

// Runs on a thread of its own while the game's thread pumps its messages and keeps the
// timeline; drives the game through the workbench's own commands. The exit code of the
// stand-in: 0 when every step was seen through.
int RunScript(const StandinOptions& options, HWND game, HWND signal, Timeline& timeline);

}  // namespace tolvera::wine
