// The game's state as the player would name it, judged from one reading of what the game
// sees, and a watch that keeps reading the game until a state is reached. Free of any test
// framework: the stand-in's scripted mode and the benchmark driver use it too.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/process.h"
#include "common/standin_protocol.h"

namespace tolvera::wine {

// How long the manager may take to carry out a request or follow the foreground.
inline constexpr DWORD kActTimeoutMs = 5000;
// A player's bound on what must come at once: a return, a windowed request made while the game
// was hidden, a renewal of the mode, a put-back. Like every bound, scaled by the run's pace.
inline constexpr DWORD kWithinASecond = 1000;
// How long a state must last to count as reached: the manager's calls of one tick come within
// a few ms of each other, and under Wine the game can look fullscreen between two of them.
inline constexpr DWORD kSettleMs = 200;

enum class GameState {
    Fullscreen,  // the fullscreen mode, the game topmost in front, its client area the screen
    Windowed,    // the desktop's mode, the game at its windowed placement, not topmost
    Hidden,      // the desktop's mode, the game minimized
};

const wchar_t* Name(GameState state);

class GameStates {
public:
    // From this desktop as it is now: its mode, read while it is the desktop's, and the
    // windowed placement from its frame and caption metrics.
    static GameStates OfThisDesktop();

    bool IsDesktopMode(const DisplayReading& display) const { return display == desktop_; }
    static bool IsFullscreenMode(const DisplayReading& display);
    // The fullscreen mode, and the game's client area exactly the screen: the game's picture is
    // where the player sees all of it, whatever the window's frame.
    static bool PictureOnScreen(const GameReading& reading);
    bool IsFullscreen(const GameReading& reading) const;
    bool IsWindowed(const GameReading& reading) const;
    bool IsHidden(const GameReading& reading) const;
    bool Is(GameState state, const GameReading& reading) const;
    // The test for `state`, to wait on.
    auto In(GameState state) const {
        return [this, state](const GameReading& reading) { return Is(state, reading); };
    }

    const DisplayReading& desktop() const { return desktop_; }
    const RECT& windowed_placement() const { return windowed_; }

private:
    DisplayReading desktop_;
    RECT windowed_{};
};

// Reads what the game sees, through the stand-in's own process or from inside it, and keeps
// the last reading to say what was seen when a wait runs out.
class GameWatch {
public:
    using Reader = std::function<std::optional<GameReading>()>;
    explicit GameWatch(Reader reader) : reader_(std::move(reader)) {}

    std::optional<GameReading> Read();
    // Pumps this thread's messages until a reading satisfies `condition`, or time is up.
    template <typename Condition>
    bool Until(Condition condition, DWORD timeout_ms = kActTimeoutMs) {
        return WaitUntil([&] { return Satisfies(condition); }, timeout_ms);
    }
    // The same, until the readings have satisfied it throughout `settle_ms`; `reached` gets
    // the time of the first reading of that span.
    template <typename Condition>
    bool UntilSettled(Condition condition, DWORD timeout_ms = kActTimeoutMs,
                      std::chrono::steady_clock::time_point* reached = nullptr,
                      DWORD settle_ms = kSettleMs) {
        std::optional<std::chrono::steady_clock::time_point> first;
        const bool settled = WaitUntilSettled(
            [&] {
                const bool satisfied = Satisfies(condition);
                if (!satisfied) {
                    first.reset();
                } else if (!first.has_value()) {
                    first = std::chrono::steady_clock::now();
                }
                return satisfied;
            },
            timeout_ms, settle_ms);
        if (settled && reached != nullptr) {
            *reached = *first;
        }
        return settled;
    }
    // True when every reading over `span_ms` satisfies `condition`.
    template <typename Condition>
    bool Stays(Condition condition, DWORD span_ms) {
        return HoldsFor([&] { return Satisfies(condition); }, span_ms);
    }
    const GameReading& Last() const { return last_; }
    // The last reading in the words of Describe, or that there was none.
    std::wstring DescribeLast() const;

private:
    template <typename Condition>
    bool Satisfies(Condition& condition) {
        const std::optional<GameReading> reading = Read();
        return reading.has_value() && condition(*reading);
    }

    Reader reader_;
    GameReading last_{};
    bool read_ = false;
};

}  // namespace tolvera::wine
