#include "walker.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "core/main_form.h"
#include "core/startup.h"
#include "invariants.h"
#include "sim/sim.h"
#include "walk_desktop.h"

namespace tolvera::walk {
namespace {

using namespace tolvera::sim;  // NOLINT: the walk speaks the simulation's language
using Millis = std::chrono::milliseconds;

// The calls that act on the game, the display or the run; the lookups are left out, since
// another process's windows rightly change those. CreateForm and ReleaseInstance count too.
constexpr std::array<Op, 14> kActingCalls{Op::Create,         Op::SetCooperativeLevel,
                                          Op::SetDisplayMode, Op::TestCooperativeLevel,
                                          Op::Release,        Op::Place,
                                          Op::Show,           Op::BringToForeground,
                                          Op::Activate,       Op::Terminate,
                                          Op::ShowMessage,    Op::Halt,
                                          Op::CreateForm,     Op::ReleaseInstance};

// What changes the game window, or its frame, otherwise than the manager does; and a game
// that stops answering, or answers again, carries out what the manager asked meanwhile later.
bool MovesTheGame(Kind kind) {
    switch (kind) {
        case Kind::GameAppear:
        case Kind::GameVanish:
        case Kind::GameReplace:
        case Kind::GameDisturbed:
        case Kind::Frame:
        case Kind::GameHangs:
            return true;
        default:
            return false;
    }
}

class ManagerRun;

// The application object as the manager sees it: the simulation's, with the manager's own
// requests to end noted and the state checked once the message loop has returned.
class WatchedApplication final : public Application {
public:
    WatchedApplication(SimApplication& app, ManagerRun& run) : app_(app), run_(run) {}

    void Initialize() override { app_.Initialize(); }
    bool CreateForm(TMainForm& form) override { return app_.CreateForm(form); }
    void SetShowMainForm(bool show) override { app_.SetShowMainForm(show); }
    void SetMessageHook(MessageHook* hook) override {
        hook_.inner = hook;
        app_.SetMessageHook(hook == nullptr ? nullptr : &hook_);
    }
    void SetTimerEnabled(bool enabled) override { app_.SetTimerEnabled(enabled); }
    void Run() override;
    void Terminate() override;
    bool Terminated() const override { return app_.Terminated(); }
    void ProcessMessages() override { app_.ProcessMessages(); }
    void WaitForMessage(std::chrono::milliseconds timeout) override {
        app_.WaitForMessage(timeout);
    }
    std::chrono::milliseconds Now() override;
    void ShowMessage(const wchar_t* text) override { app_.ShowMessage(text); }
    void Halt() override { app_.Halt(); }

private:
    // The manager's hook, with what it decided about each message checked.
    struct CheckedHook final : MessageHook {
        explicit CheckedHook(ManagerRun& owner) : run(owner) {}
        void OnMessage(const Message& message, bool& handled) override;
        ManagerRun& run;
        MessageHook* inner = nullptr;
    };

    SimApplication& app_;
    ManagerRun& run_;
    CheckedHook hook_{run_};
};

// What anyone could see of the desktop and of the manager's decisions: the windows in their
// z-order with their rectangles and show states, the foreground and active windows, the
// display mode, the supervisor state, the DirectDraw object held, the display-on request and
// the message boxes; not the calls that brought them about.
std::string Observable(const Sim& sim) {
    std::string seen;
    const auto add = [&seen](auto... values) { ((seen += std::to_string(values) + ' '), ...); };
    for (WindowHandle handle : sim.windows.Stacking()) {
        const SimWindow& w = sim.windows.Get(handle);
        const Rect& r = w.traits.rect;
        add(static_cast<std::uintptr_t>(handle), r.left, r.top, r.right, r.bottom, w.traits.visible,
            w.minimized, w.maximized, w.traits.topmost, static_cast<int>(w.traits.frame));
        seen += '|';
    }
    add(static_cast<std::uintptr_t>(sim.windows.foreground()),
        static_cast<std::uintptr_t>(sim.windows.active()), sim.windows.display_mode().width,
        sim.windows.display_mode().height, sim.display.alive(), sim.power.display_kept_on(),
        sim.app.message_boxes().size(), sim.app.halted());
    if (const TMainForm* form = sim.app.form(); form != nullptr) {
        add(form->GameLinked, form->FullscreenOn, form->GameHidden,
            static_cast<std::uintptr_t>(form->GameWnd));
        if (const auto* held = dynamic_cast<const SimDisplayObject*>(form->FDD7.get())) {
            add(held->level(), static_cast<std::uintptr_t>(held->window()));
        }
    }
    return seen;
}

class ManagerRun {
public:
    ManagerRun(const Events& events, bool harmless_hostiles, const Economies& economies)
        : events_(events), desktop_(sim_, harmless_hostiles), economies_(economies) {}
    ManagerRun(const ManagerRun&) = delete;
    ManagerRun& operator=(const ManagerRun&) = delete;

    Outcome Go();
    std::vector<Call> ActingCalls() const;
    // What could be seen before each tick, and at the end.
    const std::vector<std::string>& Seen() const { return seen_; }
    InvariantChecks& Checks() { return checks_; }

private:
    void BeforeTick(int n);

    const Events& events_;
    Sim sim_;
    WalkDesktop desktop_;
    Economies economies_;
    std::vector<std::string> seen_;
    WatchedApplication app_{sim_.app, *this};
    std::size_t events_used_ = 0;
    InvariantChecks checks_{sim_, events_used_};
    Coverage coverage_;
};

void WatchedApplication::Run() {
    app_.Run();
    run_.Checks().LoopEnded();
}

std::chrono::milliseconds WatchedApplication::Now() {
    const std::chrono::milliseconds now = app_.Now();
    run_.Checks().ClockRead(now);
    return now;
}

void WatchedApplication::Terminate() {
    run_.Checks().ManagerTerminated();
    app_.Terminate();
}

void WatchedApplication::CheckedHook::OnMessage(const Message& message, bool& handled) {
    inner->OnMessage(message, handled);
    run.Checks().HookDecided(message, handled);
}

Outcome ManagerRun::Go() {
    if (!events_.empty() && events_.front().kind == Kind::UnderWine) {
        sim_.UnderWine();
    }
    desktop_.SetUp();
    // Generous: a tick comes every 10 ms, nested ones included; the closing sets its own.
    sim_.app.SetTimeLimit(Millis(30 * static_cast<int>(events_.size() + 50)));
    sim_.app.AtTick(1, [this] { BeforeTick(1); });

    const int exit_code =
        ManagerMain(ManagerPlatform{app_, sim_.windows, sim_.Display(), sim_.power, sim_.instance,
                                    sim_.windows.dpi(), economies_});
    seen_.push_back(Observable(sim_));
    checks_.RunEnded(exit_code, desktop_.GameClosed());
    if (!sim_.app.message_boxes().empty()) {
        ++coverage_.fatal_ends;
    } else if (events_used_ < events_.size()) {
        ++coverage_.early_ends;
    } else {
        ++coverage_.closing_ends;
    }
    return Outcome{checks_.failure(), sim_.app.ticks(), events_used_, coverage_};
}

std::vector<Call> ManagerRun::ActingCalls() const {
    std::vector<Call> calls;
    for (const Call& entry : sim_.log.entries()) {
        if (std::find(kActingCalls.begin(), kActingCalls.end(), entry.op) != kActingCalls.end()) {
            calls.push_back(entry);
        }
    }
    return calls;
}

void ManagerRun::BeforeTick(int n) {
    seen_.push_back(Observable(sim_));
    const TMainForm* form = sim_.app.form();
    const bool outer = form != nullptr && form->TicksInProgress() == 0;
    checks_.TickBegins(outer);
    if (form != nullptr) {
        long long& bucket = !outer               ? coverage_.nested
                            : !form->GameLinked  ? coverage_.waiting
                            : form->GameHidden   ? coverage_.hidden
                            : form->FullscreenOn ? coverage_.shown
                                                 : coverage_.windowed;
        ++bucket;
    }

    const std::size_t index = static_cast<std::size_t>(n - 1);
    const bool game_before = desktop_.GamePresent();
    const bool signal_before = desktop_.SignalPresent();
    if (index < events_.size()) {
        desktop_.Apply(events_[index]);
        events_used_ = index + 1;
        if (MovesTheGame(events_[index].kind)) {
            checks_.GameWindowDisturbed();
        }
    } else {
        desktop_.Closing(index - events_.size());
    }
    // Another process's windows are left out: the link and the end follow the game's alone.
    const bool changed =
        game_before != desktop_.GamePresent() || signal_before != desktop_.SignalPresent() ||
        (index < events_.size() &&
         (events_[index].kind == Kind::GameReplace || events_[index].kind == Kind::SignalReplace));

    if (outer) {
        checks_.OuterTickExpects(desktop_.GamePresent() && desktop_.SignalPresent(),
                                 form->GameLinked && !desktop_.GamePresent());
    } else if (changed) {
        checks_.WindowsChangedInside();
    }
    sim_.app.AtTick(n + 1, [this, n] { BeforeTick(n + 1); });
}

bool GameStoppedAnswering(const Events& events, std::size_t used) {
    return std::any_of(events.begin(),
                       events.begin() + static_cast<std::ptrdiff_t>(std::min(used, events.size())),
                       [](const Event& e) { return e.kind == Kind::GameHangs && e.a != 0; });
}

bool HostileTookPart(const Events& events, std::size_t used) {
    return std::any_of(events.begin(),
                       events.begin() + static_cast<std::ptrdiff_t>(std::min(used, events.size())),
                       [](const Event& e) {
                           return e.kind == Kind::HostileSignal || e.kind == Kind::HostileGame;
                       });
}

}  // namespace

Coverage& Coverage::operator+=(const Coverage& other) {
    waiting += other.waiting;
    windowed += other.windowed;
    shown += other.shown;
    hidden += other.hidden;
    nested += other.nested;
    fatal_ends += other.fatal_ends;
    early_ends += other.early_ends;
    closing_ends += other.closing_ends;
    return *this;
}

// The same events for a manager that makes every call in every tick: the desktop and the
// decisions must be the same before every tick.
std::optional<Failure> EconomiesSeen(const Events& events, const ManagerRun& economical,
                                     const Outcome& outcome) {
    // While the game does not answer, every call left out is a request less that it would carry
    // out later, after whatever else changed meanwhile: the desktops rightly differ then.
    if (GameStoppedAnswering(events, outcome.events_used)) {
        return std::nullopt;
    }
    ManagerRun literal(events, false, Economies{false, false, false});
    const Outcome reference = literal.Go();
    if (reference.failure) {
        Failure failure = *reference.failure;
        failure.detail = "the manager without its economies: " + failure.detail;
        return failure;
    }
    const std::vector<std::string>& mine = economical.Seen();
    const std::vector<std::string>& theirs = literal.Seen();
    const auto [a, b] = std::mismatch(mine.begin(), mine.end(), theirs.begin(), theirs.end());
    if (a == mine.end() && b == theirs.end()) {
        return std::nullopt;
    }
    const auto tick = static_cast<int>(a - mine.begin());
    return Failure{Invariant::EconomiesSeen,
                   "before tick " + std::to_string(tick + 1) + " the desktop is\n  " +
                       (a == mine.end() ? std::string("(the run has ended)") : *a) +
                       "\nwhere every call made in every tick leaves\n  " +
                       (b == theirs.end() ? std::string("(the run has ended)") : *b),
                   tick, outcome.events_used, ""};
}

Outcome Walk(const Events& events) {
    std::vector<Call> acting;
    Outcome outcome;
    {
        ManagerRun run(events, false, Economies{});
        outcome = run.Go();
        if (!outcome.failure) {
            outcome.failure = EconomiesSeen(events, run, outcome);
        }
        if (outcome.failure || !HostileTookPart(events, outcome.events_used)) {
            return outcome;
        }
        acting = run.ActingCalls();
    }
    ManagerRun twin(events, true, Economies{});
    const Outcome harmless = twin.Go();
    const std::vector<Call> expected = twin.ActingCalls();
    const auto [mine, theirs] =
        std::mismatch(acting.begin(), acting.end(), expected.begin(), expected.end());
    if (mine != acting.end() || theirs != expected.end() || harmless.failure) {
        std::string detail = "another process's windows changed what the manager did: ";
        detail += mine == acting.end() ? "(nothing)" : ToString(*mine);
        detail += " where, with them under harmless titles, it did ";
        detail += theirs == expected.end() ? "(nothing)" : ToString(*theirs);
        if (harmless.failure) {
            detail += "; the harmless run itself failed: " + harmless.failure->detail;
        }
        const auto at = static_cast<std::size_t>(mine - acting.begin());
        std::string trace;
        for (std::size_t i = at > 20 ? at - 20 : 0; i < std::min(acting.size(), at + 5); ++i) {
            trace += ToString(acting[i]) + "\n";
        }
        outcome.failure =
            Failure{Invariant::HostileInfluence, detail, outcome.ticks, outcome.events_used, trace};
    }
    return outcome;
}

}  // namespace tolvera::walk
