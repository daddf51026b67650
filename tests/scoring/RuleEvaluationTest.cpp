#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "data/Errors.h"
#include "scoring/RuleEvaluation.h"
#include "scoring/ScoringFixtures.h"

namespace korvane {
namespace {

using testing::RuleBook;

// A five-wave "Up" count, every point fixed: points 1.0, 2.0, 1.5, 3.5, 3.0, 4.0 at bars
// 0, 10, 14, 24, 28, 40. Wave lengths 1, 0.5, 2, 0.5, 1; each wave's High and Low are its
// end prices until a test moves them.
class RuleEvaluationTest : public ::testing::Test {
protected:
    RuleEvaluationTest() : bars_(testing::FlatBars(1, 1, 1)), state_(bars_) {
        state_.PointValue = {1.0, 2.0, 1.5, 3.5, 3.0, 4.0};
        state_.PointBar = {0, 10, 14, 24, 28, 40};
        state_.PointState = {1, 1, 1, 1, 1, 1};
        for (int k = 1; k <= 5; ++k) {
            const double a = state_.PointValue[k - 1], b = state_.PointValue[k];
            state_.WaveLength[k] = std::fabs(b - a);
            state_.WaveBars[k] = state_.PointBar[k] - state_.PointBar[k - 1];
            state_.WaveHigh[k] = std::max(a, b);
            state_.WaveLow[k] = std::min(a, b);
        }
        state_.Direction = TDirection::Up;
    }

    // A new candidate for every call: some tests change the state between calls.
    int Evaluate(int result, TRule rule) {
        memo_.NextCandidate();
        return EvaluateRule(*book_.Ref(result, std::move(rule)), state_, memo_);
    }

    std::vector<TBar> bars_;
    EvaluationState state_;
    RuleMemo memo_;
    RuleBook book_;
};

TEST_F(RuleEvaluationTest, OrAndYesnoTruthTables) {
    // Operand rules with a known result: wave 1 lasts 10 bars and wave 2 4 bars.
    const TRule holds = RuleBook::Fibonacci(1, 2, "time", 2);
    const TRule fails = RuleBook::Fibonacci(1, 2, "time", 3);
    const TRule unknown = RuleBook::Retrace("ForwardRetrace", 1, 0.5);
    const TRule* byValue[] = {&fails, &holds};  // index 0 or 1; -1 takes `unknown`
    auto operand = [&](int value, int demanded) -> PRules {
        if (value == 2) return nullptr;  // a name that matched no rule when loading
        return book_.Ref(demanded, value == -1 ? unknown : *byValue[value]);
    };
    struct Case {
        const char* kind;
        int a, demandedA, b, demandedB;
        int expected;
    };
    const Case cases[] = {
        {"OR", 1, 1, 0, 1, 1},  {"OR", 0, 1, 0, 1, 0},    {"OR", 0, 1, -1, 1, -1},
        {"OR", 1, 0, 0, 1, -1},  // "!" operand that holds, plain one that fails
        {"OR", 0, 0, 1, 0, 1},   // a "!" operand that fails satisfies the OR
        {"OR", 2, 1, 0, 1, -1}, {"OR", 2, 1, 1, 1, 1},    {"OR", 2, 1, 2, 1, -1},
        {"AND", 1, 1, 1, 1, 1}, {"AND", 1, 1, -1, 1, -1}, {"AND", 0, 1, -1, 1, 0},
        {"AND", 0, 0, 1, 1, 1}, {"AND", 1, 0, 1, 1, -1},  {"AND", 2, 1, 1, 1, -1},
        {"AND", 2, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const PRules a = operand(c.a, c.demandedA), b = operand(c.b, c.demandedB);
        const TRule rule = std::string(c.kind) == "OR" ? RuleBook::Or(a, b) : RuleBook::And(a, b);
        EXPECT_EQ(Evaluate(1, rule), c.expected)
            << c.kind << " " << c.a << "/" << c.demandedA << " " << c.b << "/" << c.demandedB;
    }
    // yesno passes its operand's own result through, whatever the operand demands.
    EXPECT_EQ(Evaluate(1, RuleBook::YesNo(operand(1, 0))), 1);
    EXPECT_EQ(Evaluate(1, RuleBook::YesNo(operand(0, 1))), 0);
    EXPECT_EQ(Evaluate(0, RuleBook::YesNo(operand(-1, 1))), -1);
    EXPECT_EQ(Evaluate(1, RuleBook::YesNo(nullptr)), -1);
}

TEST_F(RuleEvaluationTest, SharedOperandsAreEvaluatedOncePerCandidate) {
    // Sixty "AND" rules each naming the previous one twice: evaluated afresh at every reference,
    // the top one would take 2^60 evaluations.
    PRules previous = book_.Ref(1, RuleBook::Fibonacci(1, 2, "time", 2));  // 10 / 4 bars: holds
    for (int level = 0; level < 60; ++level) previous = book_.Ref(1, RuleBook::And(previous, previous));
    EXPECT_EQ(Evaluate(1, RuleBook::YesNo(previous)), 1);
    // The memo answers for one candidate only: a new one evaluates again.
    state_.WaveBars[1] = 5;
    EXPECT_EQ(Evaluate(1, RuleBook::YesNo(previous)), 0);
    // Within one candidate a stored result stands, whatever the state says meanwhile.
    memo_.NextCandidate();
    EXPECT_EQ(EvaluateRule(*previous, state_, memo_), 0);
    state_.WaveBars[1] = 10;
    EXPECT_EQ(EvaluateRule(*previous, state_, memo_), 0);
    memo_.NextCandidate();
    EXPECT_EQ(EvaluateRule(*previous, state_, memo_), 1);
}

TEST_F(RuleEvaluationTest, KindsWithoutACheckAreUndetermined) {
    EXPECT_EQ(Evaluate(1, RuleBook::Retrace("ForwardRetrace", 3, 0.5)), -1);
    EXPECT_EQ(Evaluate(1, RuleBook::Channel()), -1);
    TRule indicator = RuleBook::Channel();
    indicator.RuleType = "Indicator";
    EXPECT_EQ(Evaluate(1, indicator), -1);
    indicator.RuleType = "ConditionalStructure";
    EXPECT_EQ(Evaluate(1, indicator), -1);
    indicator.RuleType = "or";  // kinds are case-sensitive
    EXPECT_EQ(Evaluate(1, indicator), -1);
    // An unknown measure is not checked, so its numbers are not either.
    EXPECT_EQ(Evaluate(1, RuleBook::Fibonacci(99, 0, "length", 1)), -1);
}

TEST_F(RuleEvaluationTest, CompareLevelsWithInternalPoints) {
    // 4 vs 1: the lowest Low of wave 4 against point 1 (2.0), checked at 4 and 1.
    state_.WaveLow[4] = 2.0;
    EXPECT_EQ(CompareLevels(4, 1, "InternalPoints", state_), 1);
    state_.WaveLow[4] = 1.99;
    EXPECT_EQ(CompareLevels(4, 1, "InternalPoints", state_), 0);
    EXPECT_EQ(CompareLevels(4, 1, "Points", state_), 1);  // point 4 itself is at 3.0
    // 1 vs 0, adjacent with odd later point: the lowest Low of wave 1 against point 0, and
    // point 0 is checked for both operands, so an absent point 1 does not matter.
    state_.WaveLow[1] = 1.0;
    state_.PointState[1] = PointAbsent;
    EXPECT_EQ(CompareLevels(1, 0, "InternalPoints", state_), 1);
    state_.WaveLow[1] = 0.99;
    EXPECT_EQ(CompareLevels(1, 0, "InternalPoints", state_), 0);
    EXPECT_EQ(CompareLevels(1, 0, "Points", state_), -1);  // now point 1 is checked
    state_.PointState[1] = PointFixed;
    // 3 vs 1, odd and not adjacent: the highest High of wave 3.
    state_.WaveHigh[3] = 1.99;
    EXPECT_EQ(CompareLevels(3, 1, "InternalPoints", state_), 0);
    EXPECT_EQ(CompareLevels(1, 3, "InternalPoints", state_), 1);  // operands swapped
    EXPECT_EQ(CompareLevels(3, 1, "Points", state_), 1);
    // "Down" mirrors: 4 vs 1 uses the highest High of wave 4, and "at least as low".
    state_.Direction = TDirection::Down;
    state_.WaveHigh[4] = 2.0;
    EXPECT_EQ(CompareLevels(4, 1, "InternalPoints", state_), 1);
    state_.WaveHigh[4] = 2.01;
    EXPECT_EQ(CompareLevels(4, 1, "InternalPoints", state_), 0);
}

TEST_F(RuleEvaluationTest, CompareLevelsCountsOpenPointsByPosition) {
    struct Case {
        int w1, w2, open;
        int expected;
    };
    const Case cases[] = {
        {4, 1, 4, 1},   // even open point as first operand: 3.0 >= 2.0
        {0, 2, 0, 0},   // the same, failing: 1.0 >= 1.5
        {2, 0, 0, -1},  // even open point as second operand
        {3, 4, 3, -1},  // odd open point as first operand
        {4, 5, 5, 0},   // odd open point as second operand: 3.0 >= 4.0
    };
    for (const Case& c : cases) {
        state_.PointState = {1, 1, 1, 1, 1, 1};
        state_.PointState[static_cast<std::size_t>(c.open)] = PointOpen;
        EXPECT_EQ(CompareLevels(c.w1, c.w2, "Points", state_), c.expected) << c.w1 << " vs " << c.w2;
    }
    // Open 4 as first and open 5 as second.
    state_.PointState = {1, 1, 1, 1, 0, 0};
    EXPECT_EQ(CompareLevels(4, 5, "Points", state_), 0);
    // The same open even point on both sides: it cannot be the second operand.
    state_.PointState = {1, 1, 0, 1, 1, 1};
    EXPECT_EQ(CompareLevels(2, 2, "Points", state_), -1);
    state_.PointState = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(CompareLevels(2, 2, "Points", state_), 1);
}

TEST_F(RuleEvaluationTest, CompareLengthsAtAndAroundTheThreshold) {
    struct Case {
        int w1, w2;
        const char* measure;
        const char* ip;
        double ratio;
        int expected;
    };
    const Case cases[] = {
        {3, 1, "len", "Points", 2, 0},  // wave 3 ends exactly at 1.5 + 2 x 1
        {3, 1, "len", "Points", 1.5, 1},
        {1, 3, "len", "Points", 0.5, 0},  // the later wave is the second: still exact
        {1, 3, "len", "Points", 0.4, 1},
        {1, 3, "len", "Points", 0.6, 0},
        {4, 2, "len", "Points", 1, 0},  // falling later wave ends exactly at 3.5 - 0.5
        {4, 2, "len", "Points", 0.5, 1},
        {2, 4, "len", "Points", 1, 0},
        {2, 4, "len", "Points", 0.5, 1},
        {3, 1, "len", "Points", 0, 1},     // a zero ratio it multiplies by is fine
        {1, 2, "time", "Points", 2.5, 1},  // 10 / 4 bars, equality counts
        {1, 2, "time", "Points", 2.6, 0},
        {1, 2, "time", "InternalPoints", 2.5, 1},  // IP has no effect on time
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareLengths(c.w1, c.w2, c.measure, c.ip, c.ratio, state_), c.expected)
            << c.w1 << " " << c.measure << " " << c.w2 << " ratio " << c.ratio;
    }
    // "InternalPoints" measures the later wave to its extreme.
    state_.WaveHigh[3] = 3.6;
    EXPECT_EQ(CompareLengths(3, 1, "len", "InternalPoints", 2, state_), 1);
    EXPECT_EQ(CompareLengths(1, 3, "len", "InternalPoints", 0.5, state_), 0);
    EXPECT_EQ(CompareLengths(1, 3, "len", "Points", 0.5, state_), 0);
}

TEST_F(RuleEvaluationTest, CompareLengthsUndeterminedCases) {
    EXPECT_EQ(CompareLengths(2, 2, "len", "Points", 1, state_), -1);  // the same wave
    EXPECT_EQ(CompareLengths(3, 3, "time", "Points", 1, state_), -1);
    EXPECT_EQ(CompareLengths(123, 4, "len", "Points", 1, state_), -1);  // the composite
    EXPECT_EQ(CompareLengths(4, 123, "time", "Points", 1, state_), -1);
    EXPECT_EQ(CompareLengths(1, 3, "len", "Points", 0, state_), -1);  // would divide by 0
    state_.WaveBars[2] = 0;
    EXPECT_EQ(CompareLengths(1, 2, "time", "Points", 1, state_), -1);  // zero duration
    state_.WaveBars[2] = 4;

    // Wave w1 must be fixed; wave w2 needs one fixed point and no absent one.
    state_.PointState = {1, 1, 1, 0, -1, -1};
    EXPECT_EQ(CompareLengths(3, 1, "len", "Points", 1, state_), -1);
    EXPECT_EQ(CompareLengths(2, 3, "len", "Points", 0.1, state_), 1);
    EXPECT_EQ(CompareLengths(2, 4, "len", "Points", 0.1, state_), -1);  // absent point 4
    EXPECT_EQ(CompareLengths(2, 5, "time", "Points", 0.1, state_), -1);
    state_.PointState = {0, 1, 1, 1, 1, 1};
    EXPECT_EQ(CompareLengths(3, 1, "len", "Points", 1, state_), 1);
    state_.PointState = {0, 0, 1, 1, 1, 1};
    EXPECT_EQ(CompareLengths(3, 1, "len", "Points", 1, state_), -1);  // no fixed point of wave 1
}

TEST_F(RuleEvaluationTest, ProportionIsStrictAtBothBounds) {
    // length(3) / length(1) = 2.
    EXPECT_EQ(Evaluate(1, RuleBook::Proportion(3, 1, 1.5, 2.5)), 1);
    EXPECT_EQ(Evaluate(1, RuleBook::Proportion(3, 1, 2, 2.5)), 0);
    EXPECT_EQ(Evaluate(1, RuleBook::Proportion(3, 1, 1.5, 2)), 0);
    EXPECT_EQ(Evaluate(1, RuleBook::Proportion(1, 3, 0.4, 0.6)), 1);
    EXPECT_EQ(Evaluate(1, RuleBook::Proportion(1, 3, 0.5, 0.6)), 0);
    // An upper bound of 0 leaves that half undetermined.
    EXPECT_EQ(Evaluate(1, RuleBook::Proportion(3, 1, 1.5, 0)), -1);
    EXPECT_EQ(Evaluate(1, RuleBook::Proportion(3, 1, 2, 0)), 0);
    // A three-wave count: wave 4 is absent.
    state_.PointState = {1, 1, 1, 1, -1, -1};
    EXPECT_EQ(Evaluate(1, RuleBook::Proportion(4, 1, 0.1, 10)), -1);
    EXPECT_EQ(Evaluate(1, RuleBook::Fibonacci(3, 4, "len", 1)), -1);
    EXPECT_EQ(Evaluate(1, RuleBook::Fibonacci(5, 1, "time", 1)), -1);
}

TEST_F(RuleEvaluationTest, BackwardRetrace) {
    // Rising wave 3 ends at its highest High: q = 1.
    state_.WaveHigh[3] = 3.5;
    EXPECT_EQ(Evaluate(1, RuleBook::Retrace("BackwardRetrace", 3, 1)), 1);
    state_.WaveHigh[3] = 4.0;  // q = 2 / 2.5 = 0.8
    EXPECT_EQ(Evaluate(1, RuleBook::Retrace("BackwardRetrace", 3, 0.8)), 1);
    EXPECT_EQ(Evaluate(1, RuleBook::Retrace("BackwardRetrace", 3, 0.81)), 0);
    // Falling wave 4 from 3.5 to 3.0 after a low of 2.5: q = 0.5.
    state_.WaveLow[4] = 2.5;
    EXPECT_EQ(EvaluateBackwardRetrace(4, 0.5, state_), 1);
    EXPECT_EQ(EvaluateBackwardRetrace(4, 0.51, state_), 0);
    state_.PointState[3] = PointOpen;
    EXPECT_EQ(EvaluateBackwardRetrace(4, 0.1, state_), -1);
}

TEST_F(RuleEvaluationTest, NumbersOutOfRangeAreRangeErrorsNamingTheRule) {
    auto messageOf = [&](TRule rule) -> std::string {
        try {
            Evaluate(1, std::move(rule));
        } catch (const RangeError& error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_NE(messageOf(RuleBook::Fibonacci(6, 1, "val", 1, "Points", "HighPoint")).find("\"HighPoint\""),
              std::string::npos);
    EXPECT_NE(messageOf(RuleBook::Fibonacci(1, 0, "len", 1, "Points", "WaveZero")).find("\"WaveZero\""),
              std::string::npos);
    EXPECT_NE(messageOf(RuleBook::Fibonacci(6, 1, "time", 1, "Points", "Six")).find("\"Six\""),
              std::string::npos);
    EXPECT_NE(messageOf(RuleBook::Proportion(1, 7, 1, 2, "Seven")).find("\"Seven\""), std::string::npos);
    EXPECT_NE(messageOf(RuleBook::Retrace("BackwardRetrace", 0, 1, "Back")).find("\"Back\""),
              std::string::npos);
    // "InternalPoints" between point 0 and itself would need a wave ending at point 0.
    EXPECT_NE(messageOf(RuleBook::Fibonacci(0, 0, "val", 1, "InternalPoints", "Zero")).find("\"Zero\""),
              std::string::npos);
    // Inside an operand the message names the operand's rule.
    const PRules inner = book_.Ref(1, RuleBook::Fibonacci(9, 1, "val", 1, "Points", "Inner"));
    EXPECT_NE(messageOf(RuleBook::Or(inner, nullptr, "Outer")).find("\"Inner\""), std::string::npos);
}

}  // namespace
}  // namespace korvane
