/*
 * Plays the GUI thread for a test on a clock that moves only in AdvanceTo, so waiting costs no
 * real time. Loop and PumpWaiting draw messages from TakeMessage and give them to Handle, where
 * the hook sees all but the quit message before Dispatch does; a timer message becomes RunTick,
 * which calls the form and nests when the form pumps again. TakeMessage and WaitForMessage first
 * run the events a test has scheduled, so these fire inside whichever loop is active. CreateForm
 * has to succeed before ticks can reach a form, and after Halt no message is taken any more.
 */
#include "sim/application.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/identities.h"
#include "core/main_form.h"
#include "core/title.h"

namespace tolvera::sim {
namespace {

// A loop that keeps asking after the time limit, or pumps without ever letting time pass,
// would hang the test; past these bounds the simulation gives up loudly.
constexpr int kCallsPastLimit = 1000;
constexpr int kPumpsWithoutTime = 100000;

}  // namespace

SimApplication::SimApplication(CallLog& log, SimWindowManager& windows)
    : log_(log), windows_(windows) {
    windows_.SetOwnProcess(kManagerProcess);
    // The window gets the title made from the default module path, as SetModulePath can only run
    // later; message boxes call title() again and so follow a new path.
    app_window_ = windows_.AddWindow(
        WindowTraits{"application", L"TApplication", title(), kManagerProcess, {}, false, false});
    timer_window_ = windows_.AddWindow(
        WindowTraits{"timer", L"TPUtilWindow", L"", kManagerProcess, {}, false, false});
}

std::wstring SimApplication::title() const {
    return std::wstring(ApplicationTitle(module_path_).view());
}

void SimApplication::Initialize() {
    log_.Add(Call::Of(Op::Initialize));
}

bool SimApplication::CreateForm(TMainForm& form) {
    log_.Add(Call::Of(Op::CreateForm));
    if (form_window_fails) {
        return false;
    }
    main_window_ = windows_.AddWindow(
        WindowTraits{"manager", kMainFormClass, kMainFormTitle, kManagerProcess, {}, false, false});
    // Set before FormCreate, so that a tick or a Halt raised from inside it already finds the
    // form.
    form_ = &form;
    form.FormCreate();
    return true;
}

void SimApplication::SetShowMainForm(bool show) {
    log_.Add(Call::Switch(Op::SetShowMainForm, show));
    show_main_form_ = show;
}

void SimApplication::SetMessageHook(MessageHook* hook) {
    log_.Add(Call::Of(Op::SetMessageHook));
    hook_ = hook;
}

void SimApplication::SetTimerEnabled(bool enabled) {
    log_.Add(Call::Switch(Op::SetTimerEnabled, enabled));
    // Enabling a running timer does not restart its period: with a 10 ms period, enabled at 0 and
    // again at 7, it is still due at 10.
    if (enabled && !timer_enabled_) {
        timer_due_ = now_ + kTickPeriod;
    }
    timer_enabled_ = enabled;
}

void SimApplication::Run() {
    log_.Add(Call::Of(Op::Run));
    Loop([] { return false; });
}

void SimApplication::RunTicks(int n) {
    const int target = outer_ticks_ + n;
    Loop([this, target] { return outer_ticks_ >= target; });
}

void SimApplication::Terminate() {
    log_.Add(Call::Of(Op::Terminate));
    // Terminated() stays false until a loop takes the quit message, which comes after the messages
    // already queued.
    quit_posted_ = true;
}

void SimApplication::ProcessMessages() {
    log_.Add(Call::Of(Op::ProcessMessages));
    if (++pumps_without_time_ > kPumpsWithoutTime) {
        throw std::runtime_error("ProcessMessages called in a loop that never lets time pass");
    }
    PumpWaiting();
}

void SimApplication::WaitForMessage(std::chrono::milliseconds timeout) {
    log_.Add(Call::Counted(Op::WaitForMessage, timeout.count()));
    ++waits_;
    RunDueEvents();
    // The wait dispatches nothing; it only returns early, and the caller has to pump. With the
    // clock at 3, a timeout of 50 and a tick due at 10, it wakes at 10 and adds 7 to waited_.
    if (MessageWaiting() || halted_) {
        return;
    }
    const Millis before = now_;
    AdvanceTo(NextWakeUp(now_ + timeout));
    waited_ += now_ - before;
    RunDueEvents();
}

void SimApplication::ShowMessage(const wchar_t* text) {
    log_.Add(Call::ShowMessage(text));
    boxes_.push_back(MessageBoxRecord{text, title()});
    // The user takes a moment to close the box; a tick that falls due meanwhile is
    // dispatched by the box's modal loop.
    if (timer_enabled_) {
        AdvanceTo(std::max(now_, timer_due_));
    }
    PumpWaiting();
}

void SimApplication::Halt() {
    if (halted_) {
        return;  // the program has already ended; the real one would never get here
    }
    // Set before FormDestroy runs, so that a second Halt from there returns at once and a pump
    // there takes no message.
    halted_ = true;
    log_.Add(Call::Of(Op::Halt));
    if (form_ != nullptr) {
        log_.Add(Call::Of(Op::FormDestroy));
        form_->FormDestroy();
        form_ = nullptr;
        windows_.Remove(main_window_);
    }
    timer_enabled_ = false;
    windows_.Remove(timer_window_);
    windows_.Remove(app_window_);
    // Comes last, so that what the form logs while it is destroyed does not count as a call after
    // the end.
    log_.MarkProgramEnd();
}

void SimApplication::Busy(Millis time) {
    AdvanceTo(now_ + time);
}

void SimApplication::At(Millis time, Event event) {
    // Events for the same time run in the order they were added; a time already past runs at the
    // next check for due events.
    events_.emplace(time, std::move(event));
}

void SimApplication::AtTick(int n, Event event) {
    tick_events_[n].push_back(std::move(event));
}

void SimApplication::Post(Message message) {
    message.time = static_cast<std::uint32_t>(now_.count());
    queue_.push_back(message);
}

void SimApplication::PostClose() {
    Post(Message{main_window_, kWmClose, 0, 0, 0, 0, 0});
}

void SimApplication::EndSession(SessionEnd end) {
    const bool ending = end == SessionEnd::Ending;
    log_.Add(Call::Switch(Op::EndSession, ending));
    Terminate();
    if (ending) {
        Halt();
    }
}

bool SimApplication::MessageWaiting() const {
    return !queue_.empty() || quit_posted_ || (timer_enabled_ && now_ >= timer_due_);
}

// Posted messages first, then the quit message, and a timer message only when nothing else
// is waiting; the timer never holds more than one.
bool SimApplication::TakeMessage(Message& out) {
    // Events go first because they may post a message, which is then taken in this same call, or
    // halt the program, which the next check catches.
    RunDueEvents();
    if (halted_) {
        return false;
    }
    if (!queue_.empty()) {
        out = queue_.front();
        queue_.pop_front();
        return true;
    }
    if (quit_posted_) {
        quit_posted_ = false;
        out = Message{kNoWindow, kWmQuit, 0, 0, static_cast<std::uint32_t>(now_.count()), 0, 0};
        return true;
    }
    if (timer_enabled_ && now_ >= timer_due_) {
        // Counted from now and not from the old due time, so missed periods merge: due at 10 but
        // taken at 47 gives one message, and the next is due at 57.
        timer_due_ = now_ + kTickPeriod;
        out =
            Message{timer_window_, kWmTimer, 1, 0, static_cast<std::uint32_t>(now_.count()), 0, 0};
        return true;
    }
    return false;
}

void SimApplication::Handle(const Message& message) {
    if (message.message == kWmQuit) {
        terminated_ = true;
        return;
    }
    bool handled = false;
    if (hook_ != nullptr) {
        hook_->OnMessage(message, handled);
    }
    if (handled) {
        dropped_.push_back(message);
        return;
    }
    // Recorded before dispatch, so messages handled by a nested pump stand after the one that
    // caused them.
    dispatched_.push_back(message);
    Dispatch(message);
}

void SimApplication::Dispatch(const Message& message) {
    if (message.message == kWmTimer && message.window == timer_window_) {
        if (timer_enabled_ && form_ != nullptr) {
            RunTick();
        }
        return;
    }
    // Closing the main form, or the application's window, ends the run.
    if (message.message == kWmClose &&
        (message.window == main_window_ || message.window == app_window_)) {
        Terminate();
    }
}

void SimApplication::RunTick() {
    ++ticks_;
    const auto events = tick_events_.find(ticks_);
    if (events != tick_events_.end()) {
        // Taken out of the map before they run, so an event may call AtTick or pump further ticks
        // without changing the list being walked.
        const std::vector<Event> due = std::move(events->second);
        tick_events_.erase(events);
        for (const Event& event : due) {
            event();
        }
    }
    log_.Add(Call::Counted(Op::Tick, ticks_));
    const bool outermost = nesting_ == 0;
    ++nesting_;
    max_nesting_ = std::max(max_nesting_, nesting_);
    // Read only after the events have run, since one of them may have called Halt; the tick is
    // then counted but reaches no form.
    TMainForm* form = form_;
    if (form != nullptr) {
        // The timer's message goes to the main window, whose procedure runs in its awareness.
        std::optional<SimDpi::ProcedureScope> procedure;
        if (windows_.Exists(main_window_)) {
            procedure.emplace(windows_.dpi(), windows_.Get(main_window_).awareness);
        }
        form->Timer1Timer();
    }
    --nesting_;
    if (outermost) {
        // Counted once the form has returned. If the form pumps one more tick meanwhile, ticks_
        // rises by two but outer_ticks_ by one, so RunTicks counts whole outer ticks.
        ++outer_ticks_;
    }
}

void SimApplication::PumpWaiting() {
    Message message;
    while (TakeMessage(message)) {
        Handle(message);
    }
}

void SimApplication::Loop(const std::function<bool()>& done) {
    while (!terminated_ && !halted_ && !done()) {
        Message message;
        if (TakeMessage(message)) {
            Handle(message);
            continue;
        }
        const Millis wake = NextWakeUp(Millis::max());
        if (wake == Millis::max() || !AdvanceTo(wake)) {
            return;  // nothing will ever happen again, or the time is up
        }
    }
}

bool SimApplication::AdvanceTo(Millis time) {
    pumps_without_time_ = 0;
    // Reaching the limit exactly still succeeds. With a limit of 5000, a move to 5010 stops the
    // clock at 5000, marks the run as timed out and returns false.
    if (time > limit_) {
        now_ = std::max(now_, limit_);
        timed_out_ = true;
        // Tell every loop inside the manager that the run is over.
        terminated_ = true;
        if (++calls_past_limit_ > kCallsPastLimit) {
            throw std::runtime_error("the simulated run went past its time limit");
        }
        return false;
    }
    now_ = std::max(now_, time);
    return true;
}

SimApplication::Millis SimApplication::NextWakeUp(Millis latest) const {
    Millis wake = latest;
    if (timer_enabled_) {
        wake = std::min(wake, timer_due_);
    }
    if (!events_.empty()) {
        wake = std::min(wake, events_.begin()->first);
    }
    return wake;
}

void SimApplication::RunDueEvents() {
    while (!events_.empty() && events_.begin()->first <= now_) {
        // Moved out and erased before the call, so the event may schedule others; one that is due
        // already runs in this same loop.
        const Event event = std::move(events_.begin()->second);
        events_.erase(events_.begin());
        event();
    }
}

void SimPower::KeepDisplayOn(bool on) {
    log_.Add(Call::Switch(Op::KeepDisplayOn, on));
    on_ = on;
    ++requests_;
}

bool SimInstanceLock::Acquire() {
    log_.Add(Call::Of(Op::AcquireInstance));
    if (held_elsewhere || held_) {
        return false;
    }
    held_ = true;
    return true;
}

void SimInstanceLock::Release() {
    log_.Add(Call::Of(Op::ReleaseInstance));
    held_ = false;
}

}  // namespace tolvera::sim
