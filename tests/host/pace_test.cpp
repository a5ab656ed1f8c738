// The Wine cases' pace factor: how a run's figures scale a player's bounds.
#include "pace.h"

#include <gtest/gtest.h>

#include "case_name.h"

namespace tolvera::pace {
namespace {

// The base that the runs below are divided by, in the order first object (ms), object (ms), round
// trip (us).
constexpr Figures kQuiet{700, 400, 200};

struct FactorCase {
    const char* name;
    Figures run;
    double factor;
    const char* by;
    bool absurd;
};

// Each figure is divided by its quiet counterpart and the largest quotient is the factor: {1400,
// 1600, 400} gives 2, 4 and 2, so 4 by "object". When no quotient exceeds 1 the factor stays 1 and
// names "none". Exactly 20 is not yet absurd, while 21 is, and its value is still reported
// uncapped.
const FactorCase kFactorCases[] = {
    {"TheQuietMachineItself", kQuiet, 1, "none", false},
    {"AFasterMachineKeepsThePlayersBounds", {350, 100, 50}, 1, "none", false},
    {"SlowerObjectsSetIt", {700, 1000, 200}, 2.5, "object", false},
    {"AFirstObjectUnderEmulationSetsIt", {2800, 900, 300}, 4, "first object", false},
    {"ABusyMachinesRoundTripsSetIt", {700, 400, 600}, 3, "round trip", false},
    {"TheLargestRatioWins", {1400, 1600, 400}, 4, "object", false},
    {"JustBelowAbsurd", {700, 8000, 200}, 20, "object", false},
    {"AbsurdIsSaid", {700, 8400, 200}, 21, "object", true},
};

class PaceFactor : public ::testing::TestWithParam<FactorCase> {};

TEST_P(PaceFactor, IsTheLargestRatioAndNeverBelowOne) {
    const FactorCase& c = GetParam();
    const Factor factor = FactorOf(c.run, kQuiet);
    EXPECT_DOUBLE_EQ(factor.value, c.factor);
    EXPECT_STREQ(factor.by, c.by);
    EXPECT_EQ(factor.absurd, c.absurd);
}

INSTANTIATE_TEST_SUITE_P(Pace, PaceFactor, ::testing::ValuesIn(kFactorCases), CaseName{});

TEST(PaceScale, APlayersBoundIsScaledAndRounded) {
    EXPECT_EQ(Scale(1000, 1), 1000u);
    // 1000 times 3.8712 is 3871.2, which rounds to a whole 3871.
    EXPECT_EQ(Scale(1000, 3.8712), 3871u);
    EXPECT_EQ(Scale(200, 2.5), 500u);
    // A factor below one (never measured so, but set by hand) keeps the player's bound.
    EXPECT_EQ(Scale(1000, 0.5), 1000u);
}

TEST(PaceFigures, WhatTheProbeWritesParsesBack) {
    const Figures written{2709.4, 899.2, 221.7};
    const std::optional<Figures> read = ParseFigures(FormatFigures(written));
    ASSERT_TRUE(read.has_value());
    // The tolerance lets the text form keep a single decimal.
    EXPECT_NEAR(read->first_object_ms, 2709.4, 0.05);
    EXPECT_NEAR(read->object_ms, 899.2, 0.05);
    EXPECT_NEAR(read->round_trip_us, 221.7, 0.05);
}

TEST(PaceFigures, AnythingElseIsNoMeasurement) {
    // Three positive numbers are required: too few, too many, zero, negative, NaN and words all
    // give an empty optional.
    for (const char* text :
         {"", "1 2", "1 2 3 4", "0 400 200", "700 -1 200", "700 400 nan", "a b c"}) {
        EXPECT_FALSE(ParseFigures(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace tolvera::pace
