// The stand-in's command line: where its windows start, and its scripted mode.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/dpi.h"

namespace tolvera::wine {

struct StandinOptions {
    bool with_signal = true;
    bool signal_visible = false;
    POINT signal{0, 0};
    POINT game{300, 200};
    // The DPI awareness the game declares, set before its first window; none: what the manifest
    // declares, which is nothing, so unaware (under Wine 8 every program is aware).
    std::optional<DpiKind> dpi;
    // Scripted mode: the manager to start beside the game, and where the timeline goes.
    bool scripted = false;
    std::wstring manager;
    std::wstring timeline;
    // Scripted mode: written once the game is fullscreen; the script goes on when the
    // second file exists (or after a while), so that a screenshot can be taken meanwhile.
    std::wstring shot_ready;
    std::wstring shot_done;
    // Scripted mode: also switch away and back while fullscreen, and leave NAME.ready in this
    // folder at every step, going on once NAME.done exists.
    bool switch_away = false;
    std::wstring shots;
    // The field check: the manager already running, or the one beside the stand-in (or
    // --manager) walked through the standard sequence; the report goes beside the stand-in.
    bool check = false;
    // The field check's bounds are a player's; the tests give their run's pace factor here.
    double bound_factor = 1;
    // The field check's other program: sets this display mode (width, height, bits per pixel)
    // and exits with ChangeDisplaySettingsExW's result, showing no window.
    bool change_mode = false;
    DEVMODEW mode{};
};

// Parses the command line; false with `error` set on anything unknown.
bool ParseStandinOptions(int argc, wchar_t** argv, StandinOptions& options, std::wstring& error);

}  // namespace tolvera::wine
