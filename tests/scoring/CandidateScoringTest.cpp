/*
 * Tests the scoring of one wave candidate, from its formula, prices and bars to acceptance or
 * rejection. The fixture fills a wave, points it at a shared pattern and hands it to the scorer
 * together with the evaluation state. Point values, direction and ratios are then read from the
 * state; targets, rule lines and scores are read from the wave. The order of the steps matters and
 * is tested: an unfinished wave without excursion is rejected before targets are read, and targets
 * are read before rules. Tests that move bars must do so before scoring, since that replaces the
 * state.
 */
#include <gtest/gtest.h>

#include "data/Errors.h"
#include "rules/RuleLibrary.h"
#include "scoring/CandidateScoring.h"
#include "scoring/ScoringFixtures.h"

namespace korvane {
namespace {

using testing::RuleBook;

std::vector<std::string> RuleLines(const TWaves_5& wave) {
    std::vector<std::string> lines;
    for (const TRuleLine& rule : wave.RlsStr) lines.push_back(rule.Line());
    return lines;
}

// Bars 0..59 between 1.25 and 1.3 unless a test moves them, so that no wave of the counts below
// goes back beyond its start; a pattern without rules, tables or targets unless a test adds them.
class CandidateScoringTest : public ::testing::Test {
protected:
    // state_ is built from bars_, so bars_ has to stay declared before it.
    CandidateScoringTest()
        : bars_(testing::FlatBars(60, 1.3, 1.25)), state_(std::make_unique<EvaluationState>(bars_)) {
        pattern_.PatternName = "Zigzag";
        pattern_.PatternProbability = 60;
    }

    // Rebuilds the state after a test changed the bars.
    void SetBar(int index, double high, double low) {
        bars_[static_cast<std::size_t>(index)].High = high;
        bars_[static_cast<std::size_t>(index)].Low = low;
        state_ = std::make_unique<EvaluationState>(bars_);
    }

    // The wave starts out blank on each call, so targets, rule lines and scores of an earlier call
    // cannot leak into the next. The pattern is passed by address, so a change to pattern_ counts
    // from the next call on. The state is reused until SetBar replaces it. Slots beyond the
    // formula's waves are filled with 0.
    bool Score(const std::string& formula, std::array<double, 6> prices,
               std::array<std::int32_t, 6> barIndexes) {
        wave_ = TWaves_5{};
        wave_.s = pattern_.PatternName;
        wave_.Formula = formula;
        wave_.VWave = prices;
        wave_.IWave = barIndexes;
        wave_.WaveArr = &pattern_;
        return ScoreCandidate(wave_, *state_);
    }

    // The "1-2-3" candidate of the examples: 1.0, 1.5, 1.25, 2.0 at bars 10, 20, 30, 40.
    bool ScoreThreeWaveUp() { return Score("1-2-3", {1.0, 1.5, 1.25, 2.0, 0, 0}, {10, 20, 30, 40, 0, 0}); }

    std::vector<TBar> bars_;
    std::unique_ptr<EvaluationState> state_;
    TPatternDescription pattern_;
    RuleBook book_;
    TWaves_5 wave_;
};

// The waves are 0.5, 0.25 and 0.75 long and take 10 bars each. The first index is the numerator:
// [3][1] is 0.75 / 0.5 = 1.5 and [2][1] is 0.25 / 0.5 = 0.5. These prices are exact in binary, so
// the ratios can be compared without a tolerance.
TEST_F(CandidateScoringTest, ThreeWaveCountAndItsRatioMatrices) {
    ASSERT_TRUE(ScoreThreeWaveUp());
    EXPECT_EQ(state_->Direction, TDirection::Up);
    EXPECT_EQ(state_->LengthRatio[3][1], 1.5);
    EXPECT_EQ(state_->LengthRatio[2][1], 0.5);
    EXPECT_EQ(state_->LengthRatio[1][3], 1 / 1.5);
    EXPECT_EQ(state_->TimeRatio[2][1], 1);
    for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 5; ++j) {
            // Waves 4 and 5 do not occur in the formula; -1 marks a ratio that has no value.
            if (i > 3 || j > 3) {
                EXPECT_EQ(state_->LengthRatio[i][j], -1) << i << "," << j;
                EXPECT_EQ(state_->TimeRatio[i][j], -1) << i << "," << j;
            } else if (i == j) {
                EXPECT_EQ(state_->LengthRatio[i][j], 1);
                EXPECT_EQ(state_->TimeRatio[i][j], 1);
            }
        }
    }
    EXPECT_EQ(wave_.TargetReward, -1);
    EXPECT_TRUE(wave_.Targets.empty());
    EXPECT_TRUE(wave_.RlsStr.empty());
    // No tables: the score is the probability's share alone.
    EXPECT_EQ(wave_.Fibonacci, 0);
    EXPECT_EQ(wave_.PatternProbability, 60);
    EXPECT_EQ(wave_.PatternScore, 0.11 * 60);

    // The mirrored count ends below its start, 1.0 against 2.0, which makes it Down.
    ASSERT_TRUE(Score("1-2-3", {2.0, 1.25, 1.5, 1.0, 0, 0}, {10, 20, 30, 40, 0, 0}));
    EXPECT_EQ(state_->Direction, TDirection::Down);
}

TEST_F(CandidateScoringTest, RejectionByGeometry) {
    struct Case {
        const char* why;
        const char* formula;
        std::array<double, 6> prices;
        std::array<std::int32_t, 6> barIndexes;
    };
    // The second case steps +0.5, -0.25, -0.15: wave 3 should rise as wave 1 did, but falls. In
    // the last case the start price is open and given as 0; its bar 20 is also the bar where wave
    // 1 ends, which leaves the wave no room.
    const Case cases[] = {
        {"a step between equal prices", "1-2-3", {1.0, 1.5, 1.5, 2.0, 0, 0}, {10, 20, 30, 40, 0, 0}},
        {"steps of no single direction", "1-2-3", {1.0, 1.5, 1.25, 1.1, 0, 0}, {10, 20, 30, 40, 0, 0}},
        {"two fixed points on one bar", "1-2-3", {1.0, 1.5, 1.25, 2.0, 0, 0}, {10, 20, 20, 40, 0, 0}},
        {"an open start on the bar of its end", "1<-2-3", {0, 1.5, 1.25, 2.0, 0, 0}, {20, 20, 30, 40, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Score(c.formula, c.prices, c.barIndexes)) << c.why;
    }
}

TEST_F(CandidateScoringTest, WaveThatGoesBackBeyondItsStartIsRejected) {
    // One bar moved against the counts 1.0, 1.5, 1.25, 2.0 ("Up") and 2.0, 1.25, 1.5, 1.0
    // ("Down") at bars 10, 20, 30, 40, or the "Up" count with wave 3 running to bar 59.
    struct Case {
        const char* why;
        int bar;
        double high;
        double low;
        const char* formula;
        bool down;
        bool accepted;
    };
    // The comparison is strict: with wave 3 starting at 1.25, a Low of 1.24 rejects and a Low of
    // 1.25 does not. A wave's start bar is exempt, its end bar is not. The last two cases use the
    // same Low of 1.2 on bar 59: it rejects a wave 3 that runs to that bar, and is ignored when
    // wave 3 ends on bar 40.
    const Case cases[] = {
        {"a Low below the start of rising wave 3", 35, 1.3, 1.24, "1-2-3", false, false},
        {"a Low at the start of rising wave 3", 35, 1.3, 1.25, "1-2-3", false, true},
        {"the end bar of wave 3 below its start", 40, 1.3, 1.24, "1-2-3", false, false},
        {"the start bar of wave 3 below its start", 30, 1.3, 1.1, "1-2-3", false, true},
        {"a High above the start of falling wave 2", 25, 1.6, 1.25, "1-2-3", false, false},
        {"the start bar of wave 2 above its start", 20, 1.6, 1.25, "1-2-3", false, true},
        {"a High above the start of falling wave 3", 35, 1.6, 1.25, "1-2-3", true, false},
        {"a Low below the start of rising wave 2", 25, 1.3, 1.2, "1-2-3", true, false},
        {"a Low below the start of running wave 3", 59, 1.3, 1.2, "1-2-3>", false, false},
        {"a Low past the end of the stretch", 59, 1.3, 1.2, "1-2-3", false, true},
    };
    for (const Case& c : cases) {
        // Index 5 is the character after "1-2-3", which is the terminating null when the formula
        // has no '>', so the read stays in bounds.
        const std::array<std::int32_t, 6> barIndexes{10, 20, 30, c.formula[5] == '>' ? 59 : 40, 0, 0};
        const std::array<double, 6> prices = c.down ? std::array<double, 6>{2.0, 1.25, 1.5, 1.0, 0, 0}
                                                    : std::array<double, 6>{1.0, 1.5, 1.25, 2.0, 0, 0};
        // A copy, not a reference, because SetBar overwrites the bar; putting it back at the end
        // of the round keeps the cases independent.
        const TBar kept = bars_[static_cast<std::size_t>(c.bar)];
        SetBar(c.bar, c.high, c.low);
        EXPECT_EQ(Score(c.formula, prices, barIndexes), c.accepted) << c.why;
        SetBar(c.bar, kept.High, kept.Low);
    }
}

TEST_F(CandidateScoringTest, UnfinishedWaveWithoutExcursionIsRejectedBeforeItsTargets) {
    // Wave 2 of "1-2>" falls from 1.5 at bar 20; with every Low of bars 20..30 at 1.5 its
    // settled end is its start. The malformed Min entry shows that no target is read.
    for (int i = 20; i <= 30; ++i) SetBar(i, 1.5, 1.5);
    pattern_.Targets.Min[2] = {"not an expression"};
    pattern_.Targets.Max[2] = {"1-1*1"};
    EXPECT_FALSE(Score("1-2>", {1.0, 1.5, 0, 0, 0, 0}, {10, 20, 30, 0, 0, 0}));
    // A Low of 1.4 gives wave 2 a length of 0.1. The candidate now gets as far as its targets, and
    // the malformed entry throws.
    SetBar(25, 1.5, 1.4);
    EXPECT_THROW(Score("1-2>", {1.0, 1.5, 0, 0, 0, 0}, {10, 20, 30, 0, 0, 0}), ConversionError);
}

TEST_F(CandidateScoringTest, OpenEndTakesTheWaveExtremeAndGetsTargets) {
    SetBar(25, 1.3, 1.1);  // the lowest Low between points 1 and 2
    // An expression takes the price of a point and subtracts a multiple of a wave's length. With
    // point 1 at 1.5 and wave 1 being 0.5 long, "1-0.5*1" gives 1.25, "1-1*1" gives 1 and
    // "1-0.618*1" gives 1.191. The results are listed as Min, Max, Prob. The second Prob entry
    // comes to 0.75, beyond the Max of 1, and is not listed.
    pattern_.Targets.Min[2] = {"1-0.5*1"};
    pattern_.Targets.Max[2] = {"1-1*1"};
    pattern_.Targets.Prob[2] = {"1-0.618*1", "1-1.5*1"};
    ASSERT_TRUE(Score("1-2>", {1.0, 1.5, 0, 0, 0, 0}, {10, 20, 30, 0, 0, 0}));
    EXPECT_EQ(state_->PointValue[2], 1.1);
    EXPECT_EQ(state_->PointBar[2], 30);  // bar indexes of open points stay
    EXPECT_EQ(wave_.Targets, (std::vector<std::string>{"1.25", "1", "1.191"}));
    // Wave 2 is not fixed, so it is not in the matrices.
    EXPECT_EQ(state_->LengthRatio[2][1], -1);
    EXPECT_EQ(state_->LengthRatio[1][1], 1);
}

TEST_F(CandidateScoringTest, OpenStartTakesTheWaveExtreme) {
    SetBar(12, 1.3, 0.9);  // the lowest Low of wave 1 (bars 5..20)
    // The 0 given for the start is a placeholder that the Low of 0.9 replaces.
    ASSERT_TRUE(Score("1<-2-3", {0, 1.5, 1.25, 2.0, 0, 0}, {5, 20, 30, 40, 0, 0}));
    EXPECT_EQ(state_->PointValue[0], 0.9);
    EXPECT_EQ(state_->WaveLength[1], 1.5 - 0.9);
    // Although its start now has a price, wave 1 is not fixed, so its whole row and column stay at
    // -1, even the ratio to itself.
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(state_->LengthRatio[1][k], -1);
        EXPECT_EQ(state_->TimeRatio[k][1], -1);
    }
    // Waves 2 and 3 are fixed: 0.75 / 0.25 = 3.
    EXPECT_EQ(state_->LengthRatio[3][2], 3);
}

TEST_F(CandidateScoringTest, RuleLinesAndRejectionByRule) {
    // The first argument of Ref is the demanded outcome: 1 to hold, 0 to fail. Wave 3 is 1.5 times
    // wave 1, so the 1.2 rule holds and the 2 rule fails, both as demanded.
    const PRules holds = book_.Ref(1, RuleBook::Fibonacci(3, 1, "len", 1.2, "Points", "Long3"));
    const PRules mustFail = book_.Ref(0, RuleBook::Fibonacci(3, 1, "len", 2, "Points", "VeryLong3"));
    const PRules unknown = book_.Ref(1, RuleBook::Retrace("ForwardRetrace", 2, 0.5, "Fwd"));
    const PRules proportion = book_.Ref(1, RuleBook::Proportion(3, 1, 1.4, 1.6, "Prop"));
    const PRules channel = book_.Ref(1, RuleBook::Channel());
    pattern_.Rules = {holds, mustFail, unknown, channel, proportion};
    ASSERT_TRUE(ScoreThreeWaveUp());
    // V marks a rule whose outcome was determined as demanded, ? one that could not be determined,
    // which does not reject. Lines keep the order of the rules, and the channel rule adds none.
    EXPECT_EQ(RuleLines(wave_),
              (std::vector<std::string>{"V Long3 holds", "V VeryLong3 fails", "? Fwd text", "V Prop text"}));

    // The second rule now gives a determinate result other than the one demanded.
    pattern_.Rules = {holds, book_.Ref(1, RuleBook::Fibonacci(3, 1, "len", 2, "Points", "VeryLong3")),
                      unknown};
    EXPECT_FALSE(ScoreThreeWaveUp());
    // The first rule was met, yet a rejected candidate keeps no line of it.
    EXPECT_TRUE(wave_.RlsStr.empty());
    // A rule that should fail and holds.
    pattern_.Rules = {book_.Ref(0, RuleBook::Fibonacci(3, 1, "len", 1.2))};
    EXPECT_FALSE(ScoreThreeWaveUp());
}

TEST_F(CandidateScoringTest, RuleLineTextOfEveryKind) {
    // Every rule below is undetermined on the three-wave count (null operands, wave 4 absent),
    // so each may be demanded to hold or to fail; only the shown text changes.
    TRule indicator = RuleBook::Channel("indicator");
    indicator.RuleType = "Indicator";
    TRule conditional = RuleBook::Channel("conditional");
    conditional.RuleType = "ConditionalStructure";
    struct Case {
        TRule rule;
        const char* whenHolds;  // null: no line
        const char* whenFails;
    };
    const Case cases[] = {
        {RuleBook::Or(nullptr, nullptr), "? or holds", "? or fails"},
        {RuleBook::And(nullptr, nullptr), "? and holds", "? and fails"},
        {RuleBook::YesNo(nullptr), "? yesno holds", "? yesno fails"},
        {RuleBook::Fibonacci(4, 1, "len", 1), "? fib holds", "? fib fails"},
        {RuleBook::Retrace("BackwardRetrace", 4, 0.5, "back"), "? back text", "? back text"},
        {RuleBook::Retrace("ForwardRetrace", 4, 0.5, "fwd"), "? fwd text", "? fwd text"},
        {RuleBook::Proportion(4, 1, 0.5, 2), "? prop text", "? prop text"},
        {RuleBook::Channel(), nullptr, nullptr},
        {indicator, nullptr, nullptr},
        {conditional, nullptr, nullptr},
    };
    // Logical and Fibonacci rules word their line by the demanded outcome, while retrace and
    // proportion rules show their own text either way.
    for (const Case& c : cases) {
        for (const int demanded : {1, 0}) {
            pattern_.Rules = {book_.Ref(demanded, c.rule)};
            ASSERT_TRUE(ScoreThreeWaveUp()) << c.rule.RuleName;
            const char* expected = demanded == 1 ? c.whenHolds : c.whenFails;
            EXPECT_EQ(RuleLines(wave_),
                      expected == nullptr ? std::vector<std::string>{} : std::vector<std::string>{expected})
                << c.rule.RuleName << " demanded " << demanded;
        }
    }
}

TEST_F(CandidateScoringTest, FibonacciScores) {
    // LengthRatio[3][1] = 1.5, TimeRatio[2][1] = 1.
    pattern_.TimeFibo.Scr[2][1] = {{1, 0.5, 1, 1.5}};
    pattern_.ValueFibo.Scr[3][1] = {{0.5, 1, 1.5, 2}};
    pattern_.ProportionFibo.Scr[3][1] = {{2, 1, 1.5, 2}, {1, 1.25, 1.75, 2.25}};
    ASSERT_TRUE(ScoreThreeWaveUp());
    EXPECT_EQ(wave_.TimeFibo, 100);
    EXPECT_EQ(wave_.ValueFibo, 50);
    EXPECT_EQ(wave_.ProportionFibo, 250);
    // 25 + 12.5 + 125 = 162.5, which makes the pattern score about 6.6 + 48.75 = 55.35.
    EXPECT_EQ(wave_.Fibonacci, 0.25 * 100 + 0.25 * 50 + 0.5 * 250);
    EXPECT_EQ(wave_.PatternScore, 0.11 * 60 + 0.3 * wave_.Fibonacci);
}

TEST_F(CandidateScoringTest, MalformedRuleDataNamesThePattern) {
    // Wave 8 is outside the range of 1 to 5. The error must name both pattern and rule, so that
    // the faulty entry can be found in a rule library.
    pattern_.Rules = {book_.Ref(1, RuleBook::Fibonacci(3, 8, "len", 1, "Points", "BadWave"))};
    try {
        ScoreThreeWaveUp();
        FAIL() << "no error";
    } catch (const RangeError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\"Zigzag\""), std::string::npos) << message;
        EXPECT_NE(message.find("\"BadWave\""), std::string::npos) << message;
    }
    // Without rules, the next error can only come from the targets.
    pattern_.Rules.clear();
    SetBar(25, 1.3, 1.1);
    pattern_.Targets.Min[2] = {"1-0.5*1"};
    // A decimal comma is not accepted as part of a number.
    pattern_.Targets.Max[2] = {"1-1,5*1"};
    try {
        Score("1-2>", {1.0, 1.5, 0, 0, 0, 0}, {10, 20, 30, 0, 0, 0});
        FAIL() << "no error";
    } catch (const ConversionError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\"Zigzag\""), std::string::npos) << message;
        EXPECT_NE(message.find("\"1-1,5*1\""), std::string::npos) << message;
    }
    // The targets are read before the rules, so a rule that rejects does not hide the error.
    pattern_.Rules = {book_.Ref(0, RuleBook::Fibonacci(1, 0, "val", 0))};
    EXPECT_THROW(Score("1-2>", {1.0, 1.5, 0, 0, 0, 0}, {10, 20, 30, 0, 0, 0}), ConversionError);
    // With the target readable, the same candidate reaches the rule and is rejected by it, so the
    // exception above did come ahead of a rejecting rule.
    pattern_.Targets.Max[2] = {"1-1.5*1"};
    EXPECT_FALSE(Score("1-2>", {1.0, 1.5, 0, 0, 0, 0}, {10, 20, 30, 0, 0, 0}));
}

}  // namespace
}  // namespace korvane
