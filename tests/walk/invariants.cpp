/*
 * Judges a simulated run by reading the platform call log and the live state of the manager and
 * the desktop. Before a tick, TickBegins takes in the new log entries, checks the state and, for
 * an outer tick, settles what the previous outer tick owed. It must run before OuterTickExpects,
 * which overwrites those expectations with the ones for the tick about to start. LoopEnded settles
 * the last outer tick, and RunEnded then checks what the run left behind. The checks report
 * through Fail, so where two promises break together, the order of the checks decides which one is
 * kept.
 */
#include "invariants.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/identities.h"
#include "core/main_form.h"

namespace tolvera::walk {
namespace {

using namespace tolvera::sim;  // NOLINT: the checks read the simulation

constexpr DisplayMode kFullscreenMode{800, 600};

// The calls that must never name another process's window.
constexpr std::array<Op, 7> kCallsOnAWindow{Op::SetCooperativeLevel, Op::Place,    Op::Show,
                                            Op::BringToForeground,   Op::Activate, Op::Info,
                                            Op::WindowAbove};

// The walk's other process's windows are labelled "hostile-signal" and "hostile-game".
bool NamesAHostileWindow(const Call& call) {
    return call.window.starts_with("hostile");
}

}  // namespace

// The table is indexed by the enum value, which works only while kInvariants keeps the order the
// header asserts. Count_ or a larger value gives "?".
std::string_view Name(Invariant invariant) {
    const auto i = static_cast<std::size_t>(invariant);
    return i < std::size(kInvariants) ? kInvariants[i].name : std::string_view("?");
}

std::ostream& operator<<(std::ostream& out, Invariant invariant) {
    return out << Name(invariant);
}

void InvariantChecks::Fail(Invariant check, std::string detail) {
    if (failure_) {
        return;
    }
    const std::size_t size = sim_.log.size();
    // The trace starts at most 40 calls back: with 100 logged calls Dump gets 60, with 25 it gets
    // 0. The comparison keeps the unsigned subtraction from wrapping.
    failure_ = Failure{check, std::move(detail), sim_.app.ticks(), events_used_,
                       sim_.log.Dump(size > 40 ? size - 40 : 0)};
}

// Under Wine FDD7 holds the Wine layer's object around the simulated one; with one object
// alive and FDD7 holding one, they are the same.
const SimDisplayObject* InvariantChecks::Held() const {
    // CheckState reports a second live object before it calls this, and a later failure is
    // ignored, so the answer need only be right for one object.
    const TMainForm* form = Form();
    if (form == nullptr || !form->FDD7) {
        return nullptr;
    }
    return sim_.display.alive_object();
}

void InvariantChecks::TickBegins(bool outer) {
    // Read before the tests below, so that an end asked for in the previous tick already counts
    // here.
    ScanLog();
    CheckState();
    if (outer) {
        CheckOuterTickDone();
        const TMainForm* form = Form();
        // ClockRead uses this to tell a renewal from bringing the game in front out of a windowed
        // or hidden state.
        outer_tick_began_shown_ = form != nullptr && form->FullscreenOn && !form->GameHidden;
    }
    if (terminate_seen_) {
        // Two nested ticks may still begin after the end was asked for; the third fails, and an
        // outer one fails at once.
        ++ticks_after_terminate_;
        if (outer) {
            Fail(Invariant::TickAfterTerminate,
                 "a new tick began after the end of the run was asked for, so the loop did "
                 "not take the quit message");
        } else if (ticks_after_terminate_ > 2) {
            Fail(Invariant::TickAfterTerminate, "more than two ticks after the end was asked for");
        }
    }
}

// A renewal that cannot bring the mode back is a new exclusive object, a mode switch attempt
// and a re-placement of the game; three within a second are a storm.
void InvariantChecks::ClockRead(std::chrono::milliseconds now) {
    const std::vector<Call>& log = sim_.log.entries();
    if (!outer_tick_began_shown_ || log.empty() || log.back().op != Op::Activate) {
        return;
    }
    renewals_.push_back(now);
    const std::size_t n = renewals_.size();
    // Compares the newest renewal with the one two before it. Renewals at 0, 400 and 900 ms fail,
    // while 0, 400 and 1000 ms pass because the limit is strict.
    if (n >= 3 && renewals_[n - 1] - renewals_[n - 3] < std::chrono::milliseconds(1000)) {
        Fail(Invariant::RenewalStorm,
             "three renewals of the mode within " +
                 std::to_string((renewals_[n - 1] - renewals_[n - 3]).count()) + " ms");
    }
}

void InvariantChecks::OuterTickExpects(bool links, bool ends) {
    outer_open_ = true;
    windows_changed_inside_ = false;
    expect_link_ = links;
    expect_end_ = ends;
    // ManagerTerminated only counts, so this snapshot is what lets CheckOuterTickDone tell a
    // request made in this tick from an earlier one.
    terminates_before_ = manager_terminates_;
    outer_log_start_ = sim_.log.size();
}

// Exactly the screen-saver command goes, and only while the game is fullscreen in front.
void InvariantChecks::HookDecided(const Message& message, bool dropped) {
    const TMainForm* form = Form();
    const bool screen_saver = message.message == kWmSysCommand && message.wparam == 0xF140;
    const bool guard = form != nullptr && form->FullscreenOn && !form->GameHidden;
    // One inequality covers both errors: dropping anything else, and letting the command through
    // while the guard holds.
    if (dropped != (screen_saver && guard)) {
        Fail(Invariant::ScreenSaverGuard,
             std::string("the hook ") + (dropped ? "dropped" : "passed") + " message " +
                 Hex(message.message) + " wparam " + Hex(message.wparam) +
                 (guard ? " while" : " while not") + " fullscreen in front");
    }
}

void InvariantChecks::CheckState() {
    if (const std::vector<std::string>& waits = sim_.windows.waits_on_hung_threads();
        !waits.empty()) {
        Fail(Invariant::WaitedOnGame, waits.front() + " waited for a thread that does not answer");
    }
    const TMainForm* form = Form();
    const SimDisplayDriver& dd = sim_.display;
    if (dd.alive() > 1) {
        Fail(Invariant::TwoObjects, std::to_string(dd.alive()) + " DirectDraw objects alive");
    }
    if (form != nullptr) {
        // The count has to match in both directions, so FDD7 set with no object alive fails as
        // well.
        if (dd.alive() != (form->FDD7 ? 1 : 0)) {
            Fail(Invariant::ObjectLeaked, "a DirectDraw object is alive that FDD7 does not hold");
        }
        if (form->FullscreenOn && !form->GameLinked) {
            Fail(Invariant::FullscreenUnlinked, "FullscreenOn without GameLinked");
        }
        if (form->GameHidden && !form->FullscreenOn) {
            Fail(Invariant::HiddenNotFullscreen, "GameHidden without FullscreenOn");
        }
        if (form->TicksInProgress() > 2) {
            Fail(Invariant::Nesting,
                 std::to_string(form->TicksInProgress()) + " ticks in progress");
        }
        if (sim_.power.display_kept_on() != form->ScreenSaverGuardActive()) {
            Fail(Invariant::PowerRequest, "the keep-display-on request does not follow the guard");
        }
    }
    const SimDisplayObject* owner = dd.exclusive_owner();
    if (sim_.windows.display_mode() == kFullscreenMode && owner == nullptr) {
        Fail(Invariant::ModeWithoutExclusive, "the display is in 800x600 with no exclusive object");
    }
    if (owner != nullptr) {
        // If the two are equal, Held() returned a non-null object, which it does only with a form,
        // so the next branch may use form unchecked.
        if (owner != Held()) {
            Fail(Invariant::ExclusiveNotHeld,
                 "an exclusive object is alive that FDD7 does not hold");
        } else if (!form->FullscreenOn || form->GameHidden) {
            Fail(Invariant::DisplayKept,
                 std::string("an exclusive object is held while ") +
                     (form->GameHidden ? "the game is hidden" : "the game is windowed"));
        }
    }
}

void InvariantChecks::CheckOuterTickDone() {
    // Closed after one judgement, so a second call with no new OuterTickExpects in between does
    // nothing.
    if (!outer_open_) {
        return;
    }
    outer_open_ = false;
    const TMainForm* form = Form();
    if (form == nullptr || windows_changed_inside_ || sim_.app.halted()) {
        return;
    }
    if (expect_link_ && !form->GameLinked) {
        Fail(Invariant::NoLink, "a tick that found the game and its signal window did not link");
    }
    if (expect_end_ && manager_terminates_ == terminates_before_) {
        Fail(Invariant::NoEnd,
             "a tick after the link that found no game window did not ask for the end");
    }
    CheckPicture();
}

// Judged at the end of the first outer tick after the placement with no placement of the
// manager's still to be looked at, where nothing else has disturbed the game window meanwhile,
// the window stands shown and its thread answers.
void InvariantChecks::CheckPicture() {
    const std::vector<Call>& log = sim_.log.entries();
    for (std::size_t i = outer_log_start_; i < log.size(); ++i) {
        if (log[i].op == Op::Place && log[i].window == "game") {
            // The latest placement of the game replaces what was owed. A topmost one at log index
            // 120 followed by another kind at 130 leaves nothing to judge.
            picture_owed_.reset();
            if (log[i].z == ZOrder::TopMost) {
                picture_owed_ = i;
            }
        }
    }
    const TMainForm* form = Form();
    // While a placement is pending the debt stays, and the end of a later outer tick looks again.
    if (!picture_owed_ || form->PlacementPending()) {
        return;
    }
    // disturbed_at_ is a log size, the index of the next call. For a placement at index 12, a
    // disturbance just before it stores 12 and does not count; one just after stores 13 and does.
    const bool disturbed = disturbed_at_ > *picture_owed_;
    // Cleared before the early returns, so a placement that cannot be judged is dropped and not
    // kept for a later tick.
    picture_owed_.reset();
    if (disturbed || !sim_.windows.Exists(form->GameWnd)) {
        return;
    }
    const SimWindow& game = sim_.windows.Get(form->GameWnd);
    if (game.minimized || game.maximized || !sim_.windows.Answering(game.traits.process)) {
        return;
    }
    const Rect client = sim_.windows.ClientRect(form->GameWnd);
    if (client != kFullscreenClient) {
        Fail(Invariant::PictureOffScreen,
             "the game's client area is (" + std::to_string(client.left) + "," +
                 std::to_string(client.top) + ")-(" + std::to_string(client.right) + "," +
                 std::to_string(client.bottom) + ") once the manager is done placing it");
    }
}

void InvariantChecks::ScanLog() {
    const std::vector<Call>& entries = sim_.log.entries();
    // scanned_ carries over between calls, so an entry is examined once however often this runs.
    for (; scanned_ < entries.size(); ++scanned_) {
        const Call& entry = entries[scanned_];
        if (entry == Call::Of(Op::Terminate)) {
            terminate_seen_ = true;
        }
        if (NamesAHostileWindow(entry) && std::find(kCallsOnAWindow.begin(), kCallsOnAWindow.end(),
                                                    entry.op) != kCallsOnAWindow.end()) {
            Fail(Invariant::HostileActed,
                 "the manager acted on another process's window: " + ToString(entry));
        }
    }
}

void InvariantChecks::LoopEnded() {
    ScanLog();
    CheckState();
    CheckOuterTickDone();
}

void InvariantChecks::RunEnded(int exit_code, bool game_closed) {
    ScanLog();
    CheckState();
    if (exit_code != 0) {
        Fail(Invariant::ExitCode, "exit code " + std::to_string(exit_code));
    }
    if (sim_.app.timed_out()) {
        Fail(Invariant::NoEnd, game_closed ? "the run did not end after the linked game closed"
                                           : "the run went past its time limit");
    }
    if (!sim_.app.halted()) {
        Fail(Invariant::NoProgramEnd, "the program end did not run");
    }
    if (sim_.log.Count(Call::Of(Op::FormDestroy)) != 1) {
        Fail(Invariant::FormDestroy, "FormDestroy ran " +
                                         std::to_string(sim_.log.Count(Call::Of(Op::FormDestroy))) +
                                         " times");
    }
    if (sim_.display.alive() != 0) {
        Fail(Invariant::ObjectLeaked, "a DirectDraw object is still alive at the end");
    }
    // CheckState samples only at certain moments; the peak count also catches two objects that
    // overlapped between two of them.
    if (sim_.display.max_alive() > 1) {
        Fail(Invariant::TwoObjects, "two DirectDraw objects were alive at once");
    }
    // Compared with the desktop mode as it is now, since the desktop's own mode can change during
    // a run.
    if (sim_.windows.display_mode() != sim_.windows.desktop_mode()) {
        Fail(Invariant::DisplayNotRestored, "the display is not in the desktop's mode at the end");
    }
    if (sim_.power.display_kept_on()) {
        Fail(Invariant::PowerRequest, "the keep-display-on request outlives the manager");
    }
    // The simulation notes a tick that an event ends before the manager sees it; only the
    // manager's own calls count.
    for (const Call& call : sim_.log.AfterEnd()) {
        if (call.op != Op::Tick) {
            Fail(Invariant::CallAfterEnd,
                 "a platform call after the program end: " + ToString(call));
        }
    }
    for (const MessageBoxRecord& box : sim_.app.message_boxes()) {
        if (box.text != kInitErrorText) {
            Fail(Invariant::MessageBox, "an unexpected message box: " + Narrow(box.text));
        }
    }
}

}  // namespace tolvera::walk
