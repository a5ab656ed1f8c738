// Platform calls per tick in each steady state, on the simulated desktop: the manager's form
// beside the reference poller (benchmarks/reference), which makes the calls that the state
// needs in every tick and nothing else. A tick's calls are the call log's entries between two
// ticks, on average over 200 ticks; the application's message loop (the wait for the next
// timer message inside a lost level) is left out, as the reference's own message loop is not
// on the log.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "desk.h"
#include "reference/reference_poller.h"

namespace tolvera::test {
namespace {

using bench::ReferencePoller;
using bench::ReferenceState;
using test::PrintTo;
using Millis = std::chrono::milliseconds;
using Span = std::vector<Call>;

constexpr int kWarmUpTicks = 5;
constexpr int kCountedTicks = 200;
constexpr int kNoReplacementTop = 7;

struct SteadyState {
    const char* name;  // as the benchmark driver names the state
    int left;
    int top;
    bool other_in_front;
    bool level_lost;
    ReferenceState reference;
    bool fullscreen;
    bool hidden;
};

const SteadyState kStates[] = {
    {"windowed", 0, kNoReplacementTop, false, false, ReferenceState::Windowed, false, false},
    {"front_top0", 1, 0, false, false, ReferenceState::TopZero, true, false},
    {"front_top1", 1, 1, false, false, ReferenceState::TopOne, true, false},
    {"hidden", 1, kNoReplacementTop, true, false, ReferenceState::Hidden, true, true},
    {"lost", 1, kNoReplacementTop, false, true, ReferenceState::LevelLost, true, false},
};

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
    if (state.other_in_front) {
        sim.windows.SetForegroundWindow(desk.other);
    }
    desk.Signal(state.left, state.top);
    if (state.level_lost) {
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
    EXPECT_EQ(form.FullscreenOn, state.fullscreen) << "the manager left the state";
    EXPECT_EQ(form.GameHidden, state.hidden) << "the manager left the state";
    return TickSpans(sim.log, from, to);
}

std::vector<Span> ReferenceSpans(const SteadyState& state) {
    Sim sim;
    GameDesk desk(sim);
    if (state.other_in_front) {
        sim.windows.SetForegroundWindow(desk.other);
    }
    ReferencePoller poller(sim.windows, sim.display, state.reference);
    poller.Setup();
    if (state.level_lost) {
        sim.display.LoseLevel(kDdErrNoExclusiveMode, SimDisplayDriver::kForever);
    }
    EXPECT_EQ(sim.windows.display_mode() == kDesktopMode, !state.fullscreen || state.hidden);
    EXPECT_EQ(sim.windows.Get(desk.game).minimized, state.hidden);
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
            ASSERT_EQ(std::count(span.begin(), span.end(), kTestLevel), state.fullscreen ? 1 : 0)
                << (spans == &manager ? "manager" : "reference") << Describe({span});
        }
    }
    const double manager_calls = PerTick(manager);
    const double reference_calls = PerTick(reference);
    std::printf("[ figure   ] calls per tick, %s: manager %g, reference %g\n", state.name,
                manager_calls, reference_calls);
    EXPECT_LE(manager_calls, reference_calls)
        << "manager:" << Describe(manager) << "\nreference:" << Describe(reference);
}

INSTANTIATE_TEST_SUITE_P(Bench, CallsPerTick, ::testing::ValuesIn(kStates), CaseName{});

}  // namespace
}  // namespace tolvera::test
