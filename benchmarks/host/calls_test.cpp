// Platform calls per tick in each steady state, on the simulated desktop: the manager's form
// beside the reference poller (benchmarks/reference), which makes the calls that the state
// needs in every tick and nothing else. A tick's calls are the call log's entries between two
// ticks, on average over 200 ticks; the application's message loop (the wait for the next
// timer message inside a lost level) is left out, as the reference's own message loop is not
// on the log.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desk.h"
#include "records/record.h"
#include "records/steady_states.h"
#include "reference/reference_poller.h"

namespace tolvera::bench {

// A case's parameter as its state's key, for GoogleTest's messages.
void PrintTo(const SteadyState& state, std::ostream* out) {
    *out << state.key;
}

}  // namespace tolvera::bench

namespace tolvera::test {
namespace {

using bench::ReferencePoller;
using Millis = std::chrono::milliseconds;
using Span = std::vector<Call>;

constexpr int kWarmUpTicks = 5;
constexpr int kCountedTicks = 200;
constexpr int kNoReplacementTop = 7;

using bench::kSteadyStates;
using bench::State;
using bench::SteadyState;

bool OtherInFront(const SteadyState& state) {
    return state.state == State::Hidden;
}
bool LevelLost(const SteadyState& state) {
    return state.state == State::LevelLost;
}
bool Fullscreen(const SteadyState& state) {
    return state.state != State::Windowed;
}
bool Hidden(const SteadyState& state) {
    return state.state == State::Hidden;
}

bool MessageLoop(const Call& entry) {
    return entry.op == Op::WaitForMessage || entry.op == Op::ProcessMessages;
}

// The calls of the ticks from the tick logged at `from` to the one before the tick logged at
// `to`, one span a tick.
std::vector<Span> TickSpans(const CallLog& log, std::size_t from, std::size_t to) {
    std::vector<Span> spans;
    std::optional<Span> open;
    for (std::size_t i = from; i <= to && i < log.size(); ++i) {
        const Call& entry = log.entries()[i];
        if (entry.op == Op::Tick) {
            if (open) {
                spans.push_back(*open);
            }
            open = Span{};
        } else if (open && !MessageLoop(entry)) {
            open->push_back(entry);
        }
    }
    return spans;
}

// The manager's form is taken into the state as a player's game would take it, then left
// to tick; in the lost level the ticks that fall due inside the wait are those counted.
std::vector<Span> ManagerSpans(const SteadyState& state) {
    Sim sim;
    GameDesk desk(sim);
    TMainForm form(sim.ForForm());
    sim.app.CreateForm(form);
    sim.app.SetTimeLimit(Millis(60'000));
    // Fullscreen is reached with a top that allows no re-placement, so that another window
    // can then take the foreground; the state's own top follows.
    desk.Signal(state.left, kNoReplacementTop);
    sim.app.RunTicks(1);
    if (OtherInFront(state)) {
        sim.windows.SetForegroundWindow(desk.other);
    }
    desk.Signal(state.left, state.top);
    if (LevelLost(state)) {
        sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
    }
    const int first = sim.app.ticks() + kWarmUpTicks;
    std::size_t from = 0;
    std::size_t to = 0;
    sim.app.AtTick(first, [&] { from = sim.log.size(); });
    sim.app.AtTick(first + kCountedTicks, [&] { to = sim.log.size(); });
    sim.app.At(sim.app.now() + kTickPeriod * (kWarmUpTicks + kCountedTicks + 5),
               [&] { sim.app.Terminate(); });
    sim.app.Run();
    EXPECT_FALSE(sim.app.timed_out());
    EXPECT_TRUE(form.GameLinked);
    EXPECT_EQ(form.FullscreenOn, Fullscreen(state)) << "the manager left the state";
    EXPECT_EQ(form.GameHidden, Hidden(state)) << "the manager left the state";
    return TickSpans(sim.log, from, to);
}

std::vector<Span> ReferenceSpans(const SteadyState& state) {
    Sim sim;
    GameDesk desk(sim);
    if (OtherInFront(state)) {
        sim.windows.SetForegroundWindow(desk.other);
    }
    ReferencePoller poller(sim.windows, sim.display, state.state);
    poller.Setup();
    if (LevelLost(state)) {
        sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
    }
    EXPECT_EQ(sim.windows.display_mode() == kDesktopMode, !Fullscreen(state) || Hidden(state));
    EXPECT_EQ(sim.windows.Get(desk.game).minimized, Hidden(state));
    const std::size_t mark = sim.log.size();
    for (int tick = 1; tick <= kCountedTicks; ++tick) {
        sim.log.Add(Call::Counted(Op::Tick, tick));
        poller.Tick();
    }
    sim.log.Add(Call::Counted(Op::Tick, kCountedTicks + 1));
    return TickSpans(sim.log, mark, sim.log.size() - 1);
}

// The calls of a counted tick on average: a wait that looks for the game's window in only
// some of its periods makes ticks of two sizes.
double PerTick(const std::vector<Span>& spans) {
    std::size_t calls = 0;
    for (const Span& span : spans) {
        calls += span.size();
    }
    return spans.empty() ? 0.0 : static_cast<double>(calls) / static_cast<double>(spans.size());
}

std::string Figure(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string Describe(const std::vector<Span>& spans) {
    std::string text;
    for (std::size_t i = 0; i < spans.size() && i < 3; ++i) {
        text += "\n  tick:";
        for (const Call& call : spans[i]) {
            text += " [" + ToString(call) + "]";
        }
    }
    return text;
}

class CallsPerTick : public ::testing::TestWithParam<SteadyState> {};

TEST_P(CallsPerTick, ManagerMakesNoCallBeyondTheReference) {
    const SteadyState& state = GetParam();
    const std::vector<Span> manager = ManagerSpans(state);
    const std::vector<Span> reference = ReferenceSpans(state);
    ASSERT_EQ(manager.size(), static_cast<std::size_t>(kCountedTicks));
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kCountedTicks));
    // The counted ticks did the state's work: a fullscreen state tests the level every tick.
    for (const auto* spans : {&manager, &reference}) {
        for (const Span& span : *spans) {
            ASSERT_EQ(std::count(span.begin(), span.end(), kTestLevel), Fullscreen(state) ? 1 : 0)
                << (spans == &manager ? "manager" : "reference") << Describe({span});
        }
    }
    const double manager_calls = PerTick(manager);
    const double reference_calls = PerTick(reference);
    std::printf("[ figure   ] calls per tick, %s: manager %g, reference %g\n", state.key,
                manager_calls, reference_calls);
    bench::AddToRecordsFromEnvironment(bench::Record{
        .key = std::string("exact.") + state.key + ".host_calls",
        .figure = std::string("Platform calls per tick (host, simulated desktop), ") + state.label +
                  ": manager",
        .value = manager_calls,
        .unit = "calls",
        .shown = Figure(manager_calls),
        .target = "<= reference",
        .limit = reference_calls,
        .reference = "reference " + Figure(reference_calls),
        .reference_value = reference_calls,
        .note = "call log entries between two ticks",
    });
    EXPECT_LE(manager_calls, reference_calls)
        << "manager:" << Describe(manager) << "\nreference:" << Describe(reference);
}

INSTANTIATE_TEST_SUITE_P(Bench, CallsPerTick, ::testing::ValuesIn(kSteadyStates),
                         [](const auto& row) { return std::string(row.param.key); });

// The switcher, whose times bound the manager's reactions, must reach the state it is timed
// to: a return whose restore the game carries out after the placement is followed up.
TEST(ReferenceSwitch, AReturnWhoseRestoreComesLateEndsWithThePictureOnTheScreen) {
    Sim sim;
    GameDesk desk(sim);
    ReferencePoller poller(sim.windows, sim.display, bench::State::Windowed);
    poller.Command(bench::ReferenceCommand::GoFullscreen);
    sim.windows.SetForegroundWindow(desk.other);
    poller.Command(bench::ReferenceCommand::Hide);
    ASSERT_TRUE(sim.windows.Get(desk.game).minimized);

    sim.windows.SetForegroundWindow(desk.game);
    sim.windows.SetThreadState(kGameProcess, ThreadState::Hung);
    poller.Command(bench::ReferenceCommand::Show);
    sim.windows.SetThreadState(kGameProcess, ThreadState::Answering);
    ASSERT_FALSE(sim.windows.Get(desk.game).minimized);
    ASSERT_NE(sim.windows.ClientRect(desk.game), (Rect{0, 0, 800, 600}))
        << "the late restore no longer leaves the window astray: this case shows nothing";
    poller.FollowUp();
    EXPECT_EQ(sim.windows.ClientRect(desk.game), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(sim.windows.display_mode(), (DisplayMode{800, 600}));
}

}  // namespace
}  // namespace tolvera::test
