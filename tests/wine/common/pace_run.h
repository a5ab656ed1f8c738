// The run's pace, measured by the probe of the manager's own build (tests/wine/pace), and the
// bounds of the Wine cases scaled by it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "pace.h"

namespace tolvera::wine {

// Runs the probe at `probe` against a window of this process; the figures, or none with the
// reason in `error`.
std::optional<pace::Figures> MeasurePace(const std::wstring& probe, std::wstring& error);

// The factor of this run; 1 until a driver has set it.
void SetBoundFactor(double factor);
double BoundFactor();
// A player's bound in this run: `player_ms` scaled by the factor.
DWORD Bound(DWORD player_ms);
// "1000 ms", or "1000 ms (2300 ms in this run)": a bound as a failure names it.
std::string Within(DWORD player_ms);

}  // namespace tolvera::wine
