// How much slower than the machine the Wine cases' bounds were set on this run is. A bound in a
// Wine case is the player's (a return within a second); on a machine that other work shares, or
// with the i686 manager under QEMU, the manager's reactions take longer for reasons a player
// never meets, so each bound is scaled by a factor measured at the start of the run: what the
// manager's reactions are made of (an exclusive DirectDraw object with its mode, server round
// trips), timed in a process of the manager's own kind, against the same figures taken on that
// machine, quiet, for the x86_64 build.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tolvera::pace {

struct Figures {
    // A process's first exclusive DirectDraw object on another process's window: creation,
    // level, the fullscreen mode and the release. Wine loads its Direct3D layer with it.
    double first_object_ms = 0;
    // Each later one, as every return and renewal of the game makes.
    double object_ms = 0;
    // A message to another process's window and its answer.
    double round_trip_us = 0;
};

// The references, x86_64 build under Wine 8: what each renderer's figures make of a quiet machine
// of two cores, and of a busy one, is in docs/testing.md.
inline constexpr Figures kNativeDefaultRenderer{700, 400, 200};
inline constexpr Figures kNativeNo3d{250, 60, 200};

inline constexpr const Figures& NativeFigures(bool default_renderer) {
    return default_renderer ? kNativeDefaultRenderer : kNativeNo3d;
}

// A factor this high means that the run no longer resembles a player's machine: its cases would
// only wait longer, and judge nothing a player sees.
inline constexpr double kAbsurdFactor = 20;

struct Factor {
    double value = 1;
    // Which figure set it: "first object", "object" or "round trip".
    const char* by = "none";
    bool absurd = false;
};

// The largest of the three ratios, never below 1: a faster machine keeps the player's bounds.
inline Factor FactorOf(const Figures& measured, const Figures& native) {
    Factor factor;
    const auto take = [&factor](double run, double reference, const char* name) {
        const double ratio = run / reference;
        if (ratio > factor.value) {
            factor.value = ratio;
            factor.by = name;
        }
    };
    take(measured.first_object_ms, native.first_object_ms, "first object");
    take(measured.object_ms, native.object_ms, "object");
    take(measured.round_trip_us, native.round_trip_us, "round trip");
    factor.absurd = !(factor.value <= kAbsurdFactor);
    return factor;
}

// A player's bound, in ms, in this run.
inline std::uint32_t Scale(std::uint32_t player_ms, double factor) {
    return static_cast<std::uint32_t>(static_cast<double>(player_ms) * std::max(factor, 1.0) + 0.5);
}

// Parses what the probe writes: "first_object_ms object_ms round_trip_us".
inline std::optional<Figures> ParseFigures(const std::string& text) {
    Figures figures;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %lf %c", &figures.first_object_ms, &figures.object_ms,
                    &figures.round_trip_us, &rest) != 3 ||
        !(figures.first_object_ms > 0 && figures.object_ms > 0 && figures.round_trip_us > 0)) {
        return std::nullopt;
    }
    return figures;
}

inline std::string FormatFigures(const Figures& figures) {
    char text[96];
    std::snprintf(text, sizeof(text), "%.1f %.1f %.1f", figures.first_object_ms, figures.object_ms,
                  figures.round_trip_us);
    return text;
}

}  // namespace tolvera::pace
