// The walk's own machinery, and the event lists of the faults it has found, replayed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_name.h"
#include "events.h"
#include "shrink.h"
#include "walker.h"

namespace tolvera::walk {
namespace {

using ::testing::ElementsAre;

// The report prints a shrunk list for --replay, so a list that changed on its way through text
// would replay a different run.
TEST(WalkEvents, PrintedEventsParseBackTheSame) {
    for (std::uint64_t run = 0; run < 20; ++run) {
        const Events events = Generate(7, run, {});
        const std::optional<Events> parsed = ParseAll(Format(events));
        ASSERT_TRUE(parsed.has_value()) << Format(events);
        EXPECT_EQ(*parsed, events);
    }
}

// This is what lets a printed seed and run number be walked again on their own with --seed and
// --run.
TEST(WalkEvents, ARunIsDrawnFromItsSeedAndNumberAlone) {
    EXPECT_EQ(Generate(3, 5, {}), Generate(3, 5, {}));
    EXPECT_NE(Generate(3, 5, {}), Generate(3, 6, {}));
    EXPECT_NE(Generate(3, 5, {}), Generate(4, 5, {}));
}

TEST(WalkEvents, LeftOutKindsAreNeverDrawn) {
    for (std::uint64_t run = 0; run < 20; ++run) {
        for (const Event& e : Generate(1, run, {Kind::SignalMove, Kind::HostileGame})) {
            EXPECT_NE(e.kind, Kind::SignalMove);
            EXPECT_NE(e.kind, Kind::HostileGame);
        }
    }
}

TEST(WalkEvents, MalformedLinesAreRefused) {
    // In order: an unknown kind, a number too few, a word for a number, a number too many, and a
    // value beyond 32 bits.
    for (const char* line : {"NoSuchKind 1 2 3", "SignalMove 1 2", "SignalMove 1 2 x",
                             "SignalMove 1 2 3 4", "SignalMove 99999999999 0 0"}) {
        EXPECT_FALSE(Parse(line).has_value()) << line;
    }
    // Leading spaces and a comment after the numbers are accepted.
    EXPECT_EQ(Parse("  SignalMove -32000 0 0  # left -32000"),
              (Event{Kind::SignalMove, -32000, 0, 0}));
    // Comment lines and empty lines yield no event, a carriage return is tolerated, and a default
    // Event is the same as "Quiet 0 0 0".
    EXPECT_EQ(ParseAll("# a comment\n\nQuiet 0 0 0\r\n"), (Events{Event{}}));
}

TEST(WalkShrink, KeepsExactlyTheEventsTheFailureNeeds) {
    // Sixty quiet events, of which only the two replaced below matter, far from each other and
    // from both ends.
    Events events(60, Event{});
    events[13] = Event{Kind::GameVanish, 0, 0, 0};
    events[41] = Event{Kind::SignalMove, 1, 0, 0};
    int tries = 0;
    // Starts afresh for each candidate, so the answer depends on the candidate alone.
    const auto fails = [&tries](const Events& candidate) {
        ++tries;
        bool vanish = false;
        for (const Event& e : candidate) {
            // Needs the move after the vanish.
            if (e.kind == Kind::GameVanish) {
                vanish = true;
            } else if (e.kind == Kind::SignalMove && vanish) {
                return true;
            }
        }
        return false;
    };
    EXPECT_THAT(Shrink(events, fails),
                ElementsAre(Event{Kind::GameVanish, 0, 0, 0}, Event{Kind::SignalMove, 1, 0, 0}));
    // Bounds the cost: in a real report each try is at least one whole walk.
    EXPECT_LT(tries, 200);
}

TEST(WalkShrink, AFailureThatNeedsNoEventShrinksToNone) {
    EXPECT_TRUE(Shrink(Events(10, Event{}), [](const Events&) { return true; }).empty());
}

// A walk with nothing but quiet ticks, and one with the game's requests, end cleanly: the
// checks themselves do not fail a manager that keeps its promises.
TEST(WalkRun, QuietRunsPass) {
    for (const char* text : {"Quiet 0 0 0\n", "SignalMove 1 0 0\nQuiet 0 0 0\nSignalMove 0 0 0\n",
                             "SignalMove 1 0 0\nForeground 2 0 0\nForeground 0 0 0\n"}) {
        const Outcome outcome = Walk(*ParseAll(text));
        EXPECT_FALSE(outcome.failure.has_value())
            << text << outcome.failure->check << ": " << outcome.failure->detail;
        // The longest list has three events, so more than four ticks shows that the walk went on
        // into the closing.
        EXPECT_GT(outcome.ticks, 4);
    }
}

// The shortest event lists of faults the walk has found; each passes once its fault is mended.
struct FoundFault {
    const char* name;
    // In the form ParseAll reads; the closing is not listed, since every walk adds it.
    const char* events;
    const char* found;  // where the walk found it
};

using tolvera::PrintTo;

class WalkFault : public ::testing::TestWithParam<FoundFault> {};

TEST_P(WalkFault, ReplaysCleanly) {
    const std::optional<Events> events = ParseAll(GetParam().events);
    ASSERT_TRUE(events.has_value());
    // With a hostile event in the list, a walk that is clean so far is repeated without the
    // economies and then under harmless titles, and both must agree with the first.
    const Outcome outcome = Walk(*events);
    // GoogleTest evaluates the streamed values only when the expectation fails, so the failure is
    // not dereferenced after a clean walk.
    EXPECT_FALSE(outcome.failure.has_value()) << GetParam().found << "\n[" << outcome.failure->check
                                              << "] " << outcome.failure->detail << "\n"
                                              << outcome.failure->trace;
}

// A newly found fault is added as one more entry: its shrunk list as printed, and the seed and run
// that showed it.
INSTANTIATE_TEST_SUITE_P(
    Walk, WalkFault,
    ::testing::Values(FoundFault{"AnotherTolveraInFrontKeepsTheGameFromLinking",
                                 "HostileGame 0 1 0\n", "seed 1, run 318"},
                      FoundFault{"AnotherTolveraInFrontIsTakenForTheGame",
                                 "SignalMove 1 0 0\nHostileGame 0 1 0\n", "seed 2, run 103"},
                      FoundFault{"AnotherTolveraKeepsTheManagerAfterTheGameCloses",
                                 "SignalMove 1 0 0\nHostileGame 0 0 0\n", "seed 2, run 1"}),
    CaseName{});

}  // namespace
}  // namespace tolvera::walk
