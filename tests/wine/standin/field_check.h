// The field check (--check): on the machine it runs on, the stand-in walks the manager through
// the standard sequence (start, fullscreen, the hold, switches away and back, windowed requests,
// another program's mode changes, the game closing) and writes tolvera-check.txt beside itself:
// PASS or FAIL for each step, what the game saw and when, and the facts of the machine.
#pragma once

#include <windows.h>

#include "standin/options.h"
#include "standin/timeline.h"

namespace tolvera::wine {

inline constexpr wchar_t kCheckReportName[] = L"tolvera-check.txt";

// Runs on a thread of its own while the game's thread pumps the windows; ends by closing the
// game. 0 when every step passed.
int RunFieldCheck(const StandinOptions& options, HWND game, HWND signal, Timeline& timeline);

// The other program whose mode change the check undoes (--change-mode): sets options.mode and
// returns ChangeDisplaySettingsExW's result, showing no window.
int ChangeModeForCheck(const StandinOptions& options);

}  // namespace tolvera::wine
