// The promises the manager keeps on every path, checked on the simulated desktop before every
// tick, on the hook's every decision and at the end of the run. The first one broken is the
// run's failure; a shrunk replay must break the same one.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "sim/sim.h"

namespace tolvera::walk {

enum class Invariant : std::uint8_t {
    TwoObjects,
    ObjectLeaked,
    FullscreenUnlinked,
    HiddenNotFullscreen,
    Nesting,
    PowerRequest,
    ModeWithoutExclusive,
    ExclusiveNotHeld,
    DisplayKept,
    NoLink,
    NoEnd,
    TickAfterTerminate,
    HostileActed,
    HostileInfluence,
    ScreenSaverGuard,
    ExitCode,
    NoProgramEnd,
    FormDestroy,
    DisplayNotRestored,
    CallAfterEnd,
    MessageBox,
    RenewalStorm,
    EconomiesSeen,
    PictureOffScreen,
    WaitedOnGame,
    Count_
};

struct InvariantInfo {
    Invariant invariant;
    std::string_view name;  // as a failure prints it
    std::string_view promise;
};

inline constexpr InvariantInfo kInvariants[] = {
    {Invariant::TwoObjects, "two-objects", "at most one DirectDraw object is alive"},
    {Invariant::ObjectLeaked, "object-leaked", "the only DirectDraw object alive is FDD7's"},
    {Invariant::FullscreenUnlinked, "fullscreen-unlinked", "FullscreenOn implies GameLinked"},
    {Invariant::HiddenNotFullscreen, "hidden-not-fullscreen", "GameHidden implies FullscreenOn"},
    {Invariant::Nesting, "nesting", "at most two ticks are in progress"},
    {Invariant::PowerRequest, "power-request",
     "the keep-display-on request follows the screen-saver guard and ends with the manager"},
    {Invariant::ModeWithoutExclusive, "mode-without-exclusive",
     "the display is 800x600 only while an exclusive object holds it"},
    {Invariant::ExclusiveNotHeld, "exclusive-not-held", "an exclusive object is FDD7's"},
    {Invariant::DisplayKept, "display-kept",
     "an exclusive object is held only while the game is fullscreen in front"},
    {Invariant::NoLink, "no-link", "a tick that finds the game and its signal window links"},
    {Invariant::NoEnd, "no-end", "the first tick after the link that finds no game ends the run"},
    {Invariant::TickAfterTerminate, "tick-after-terminate",
     "no new tick begins once the end is asked for"},
    {Invariant::HostileActed, "hostile-acted", "the manager never acts on another's window"},
    {Invariant::HostileInfluence, "hostile-influence",
     "another process's windows change nothing the manager does"},
    {Invariant::ScreenSaverGuard, "screen-saver-guard",
     "the hook drops the screen-saver command, and only it, while fullscreen in front"},
    {Invariant::ExitCode, "exit-code", "the exit code is 0"},
    {Invariant::NoProgramEnd, "no-program-end", "the program end runs"},
    {Invariant::FormDestroy, "form-destroy", "FormDestroy runs once"},
    {Invariant::DisplayNotRestored, "display-not-restored",
     "the display is in the desktop's mode at the end"},
    {Invariant::CallAfterEnd, "call-after-end", "no platform call after the program end"},
    {Invariant::MessageBox, "message-box", "the only message box is the fatal failure's"},
    {Invariant::RenewalStorm, "renewal-storm",
     "the fullscreen mode is renewed no more than twice in a simulated second"},
    {Invariant::EconomiesSeen, "economies-seen",
     "the calls the manager leaves out change nothing on the desktop or in its decisions, "
     "while the game answers"},
    {Invariant::PictureOffScreen, "picture-off-screen",
     "once the manager is done with a fullscreen placement, the client area is exactly the "
     "screen"},
    {Invariant::WaitedOnGame, "waited-on-game",
     "no call on the manager's thread waits for the game's thread"},
};
static_assert(std::size(kInvariants) == static_cast<std::size_t>(Invariant::Count_));
static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(kInvariants); ++i) {
            if (static_cast<std::size_t>(kInvariants[i].invariant) != i) {
                return false;
            }
        }
        return true;
    }(),
    "kInvariants is in the order of Invariant");

std::string_view Name(Invariant invariant);
std::ostream& operator<<(std::ostream& out, Invariant invariant);

struct Failure {
    Invariant check;
    std::string detail;
    int tick = 0;
    std::size_t events_used = 0;  // applied when it was seen
    std::string trace;            // the last platform calls before it was seen
};

// The checks of one run. The run tells it when ticks begin, what the outer tick must do by its
// end, and when the manager asks for the end; it keeps the first broken promise.
class InvariantChecks {
public:
    // `events_used` is the run's count, read when a failure is seen.
    InvariantChecks(sim::Sim& sim, const std::size_t& events_used)
        : sim_(sim), events_used_(events_used) {}

    // Before every tick, nested ones too; `outer` when no tick is in progress.
    void TickBegins(bool outer);
    // The outer tick that begins now must link when `links` and ask for the end when `ends`.
    void OuterTickExpects(bool links, bool ends);
    // The game's own windows changed inside the outer tick: it cannot be judged.
    void WindowsChangedInside() { windows_changed_inside_ = true; }
    // Something else than the manager moved, resized or restyled the game window.
    void GameWindowDisturbed() { disturbed_at_ = sim_.log.size(); }
    void ManagerTerminated() { ++manager_terminates_; }
    // The manager read the clock; gameShow does so last, right after its Activate.
    void ClockRead(std::chrono::milliseconds now);
    void HookDecided(const Message& message, bool dropped);
    void LoopEnded();
    // `game_closed`: the run's closing took the linked game away.
    void RunEnded(int exit_code, bool game_closed);

    void Fail(Invariant check, std::string detail);
    const std::optional<Failure>& failure() const { return failure_; }

private:
    TMainForm* Form() const { return sim_.app.form(); }
    const sim::SimDisplayObject* Held() const;
    void CheckState();
    void CheckOuterTickDone();
    void CheckPicture();
    void ScanLog();

    sim::Sim& sim_;
    const std::size_t& events_used_;
    std::optional<Failure> failure_;

    std::size_t scanned_ = 0;
    bool terminate_seen_ = false;
    int ticks_after_terminate_ = 0;
    int manager_terminates_ = 0;

    // What the outer tick that is running must have done by its end.
    bool outer_open_ = false;
    bool windows_changed_inside_ = false;
    bool expect_link_ = false;
    bool expect_end_ = false;
    int terminates_before_ = 0;
    std::size_t outer_log_start_ = 0;  // the outer tick's first call
    // A fullscreen placement is to be judged once the manager has done with it, unless the
    // game window was disturbed since: where the log stood at the placement, and at the last
    // disturbance.
    std::optional<std::size_t> picture_owed_;
    std::size_t disturbed_at_ = 0;

    // Renewals: gameShow (the one caller of Activate) in an outer tick that began shown.
    bool outer_tick_began_shown_ = false;
    std::vector<std::chrono::milliseconds> renewals_;
};

}  // namespace tolvera::walk
