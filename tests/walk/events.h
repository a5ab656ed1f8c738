// The walk's events: one before every tick, each a small value that replays the same way on
// a fresh simulated desktop, so that a failing walk can be printed, shrunk and replayed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "sim/display.h"

namespace tolvera::walk {

enum class Kind : std::uint8_t {
    Quiet,
    GameAppear,  // a: takes the foreground
    GameVanish,
    GameReplace,   // the game window goes and comes back with a new handle; a: takes the front
    SignalAppear,  // at (a, b)
    SignalVanish,
    SignalReplace,     // at (a, b), new handle
    SignalMove,        // to (a, b)
    SignalUnreadable,  // a: GetWindowInfo fails on the signal window
    Foreground,        // a: Target
    Active,            // a: Target
    Screen,            // a: index into the screen modes; b: 1 another program switches the mode
    Frame,             // a: frame size, b: caption height
    DdFault,           // a: DdCall, b: index into the results, c: count (-1: until healed)
    DdHeal,
    HostileSignal,      // another process's signal window appears in front at (a, b)
    HostileSignalMove,  // the newest one moves to (a, b)
    HostileSignalVanish,
    HostileGame,  // another program's "Tolvera" window in front; a: 1 another class; b: front
    HostileGameVanish,
    OtherAppear,  // an unrelated window appears and takes the foreground
    OtherVanish,
    GameDisturbed,  // something changes the game window, not the foreground; a: Disturbance
                    // (b, c: where a move puts it)
    TaskbarRestart,
    TaskbarGone,
    Post,        // a: index into the posted messages, b: 1 to the thread, not the main window
    Close,       // a: 1 to the application's window rather than the main window
    EndSession,  // a: 1 Windows really ends
    UnderWine,   // as a run's first event: Wine's DirectDraw, and the manager's Wine layer
    GameHangs,   // a: 1 the game's thread stops answering, 0 it answers again
    Count_
};

// The windows an event can bring to the front or make active.
enum class Target : std::uint8_t {
    Game,
    Signal,
    Other,
    Taskbar,
    Start,
    None,
    HostileSignal,
    HostileGame,
    Manager,
    Count_
};

// What another program or the player does to the game window in a GameDisturbed event.
enum class Disturbance : std::uint8_t {
    Moved,
    Resized,
    Minimized,
    Maximized,
    Hidden,
    NoLongerTopmost,
    Covered,        // a topmost window of another program comes over it
    CoveredHidden,  // the same, hidden
    Count_
};

using sim::DdCall;

struct Event {
    Kind kind = Kind::Quiet;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    friend bool operator==(const Event&, const Event&) = default;
};

using Events = std::vector<Event>;

struct ScreenMode {
    int width;
    int height;
};
// None is the fullscreen mode, so that 800 x 600 on the screen always means the manager's.
inline constexpr ScreenMode kScreenModes[] = {{1280, 1024}, {1024, 768}, {1920, 1080},
                                              {640, 480},   {800, 480},  {2560, 1440}};

// What a faulty DirectDraw answers: failures, a success code that is not DD_OK, lost levels.
inline constexpr HResult kDdResults[] = {kEFail,
                                         kDdErrNoExclusiveMode,
                                         kDdErrExclusiveModeAlreadySet,
                                         kDdErrWrongMode,
                                         kDdErrInvalidMode,
                                         kDdErrNoDirectDrawHw,
                                         kENotImpl,
                                         static_cast<HResult>(0x80070057u),  // E_INVALIDARG
                                         1};                                 // S_FALSE

struct PostedMessage {
    std::uint32_t message;
    std::uintptr_t wparam;
};
inline constexpr PostedMessage kPostedMessages[] = {
    {0x0112, 0xF140},  // the screen-saver command
    {0x0112, 0xF141},  // the same with a low bit set
    {0x0112, 0xF060},  // SC_CLOSE
    {0x0112, 0xF170},  // SC_MONITORPOWER
    {0x0400, 0xF140},  // WM_USER
    {0x0100, 0x20}};   // WM_KEYDOWN

// The events of one run of the manager, drawn from the seed and the run's number alone.
Events Generate(std::uint64_t seed, std::uint64_t run, const std::vector<Kind>& without);

// "SignalMove 1 0 0  # left 1, top 0": the three numbers are what Parse reads back.
std::string Format(const Event& event);
std::string Format(const Events& events);
std::optional<Event> Parse(std::string_view line);
// One event a line; blank lines and "#" comments are skipped. Empty on a malformed line.
std::optional<Events> ParseAll(std::string_view text);

std::string_view Name(Kind kind);
std::optional<Kind> KindNamed(std::string_view name);

}  // namespace tolvera::walk
