/*
 * Checks the prices at which the running wave of a count would break it, one below and one above,
 * each present only if something binds on that side. The fixture turns a label and a rule list
 * into a count over 60 bars and passes it to InvalidationOf. The expected levels come from the
 * start of the running wave and from rules that bind its moving end. A count with no running wave,
 * or one the bars have already broken, must give no result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/RuleLibrary.h"
#include "scoring/Invalidation.h"
#include "scoring/ScoringFixtures.h"

namespace korvane {
namespace {

using testing::RuleBook;

// The "Up" count 1.0, 1.5, 1.25, 2.0 at bars 10, 20, 30, 40 over bars between 1.25 and 1.3,
// its last wave running to bar 59 as each case asks; a running wave 4 falls between 1.9 and
// 1.6 from bar 40 on, above point 1.
class InvalidationTest : public ::testing::Test {
protected:
    InvalidationTest() : bars_(testing::FlatBars(60, 1.3, 1.25)) {
        pattern_.PatternName = "Impulse";
        pattern_.PatternProbability = 60;
    }

    // The label must contain ">" directly after a one-digit wave number, because the running wave
    // is read from that character. The given rules replace those of any earlier call, since the
    // count points at the shared pattern_.
    std::optional<TInvalidation> Levels(const std::string& formula, std::vector<PRules> rules) {
        pattern_.Rules = std::move(rules);
        TWaves_5 count;
        count.s = pattern_.PatternName;
        count.Formula = formula;
        count.WaveArr = &pattern_;
        const std::array<double, 6> prices{1.0, 1.5, 1.25, 2.0, 0, 0};
        const std::array<std::int32_t, 6> barIndexes{10, 20, 30, 40, 0, 0};
        const int running = formula[formula.find('>') - 1] - '0';
        // Only points before the running end get a price: "1-2-3>" fills points 0 to 2, and point
        // 3 gets just a bar, the last one, 59.
        for (int k = 0; k < running; ++k) {
            count.VWave[static_cast<std::size_t>(k)] = prices[static_cast<std::size_t>(k)];
            count.IWave[static_cast<std::size_t>(k)] = barIndexes[static_cast<std::size_t>(k)];
        }
        count.IWave[static_cast<std::size_t>(running)] = 59;
        // A copy, so the bars written for wave 4 do not carry over into the next call. The flat
        // bars have a Low of 1.25, under the 1.5 that W4NoOverlap protects.
        std::vector<TBar> bars = bars_;
        if (running == 4) {
            for (std::size_t i = 40; i < bars.size(); ++i) bars[i] = {0, 0, 1.9, 1.6, 0};
        }
        EvaluationState state(bars);
        return InvalidationOf(count, state);
    }

    std::vector<TBar> bars_;
    TPatternDescription pattern_;
    RuleBook book_;
};

TEST_F(InvalidationTest, RunningWaveBreaksAtItsStartAndAtTheNearestLevelItsRulesForbid) {
    // Ref's first argument is the result the pattern demands. In a rising count these three keep
    // point 2 at or above point 0 (1.0), and point 4 at or above point 1 (1.5) or point 2 (1.25).
    const PRules w2Start = book_.Ref(1, RuleBook::Fibonacci(2, 0, "val", 0, "EndPoints", "W2Start"));
    const PRules w4NoOverlap = book_.Ref(1, RuleBook::Fibonacci(4, 1, "val", 0, "EndPoints", "W4NoOverlap"));
    const PRules w4Start = book_.Ref(1, RuleBook::Fibonacci(4, 2, "val", 0, "EndPoints", "W4Start"));
    // Wave 3 shorter than wave 1 (0.5): it may not reach 1.25 + 0.5.
    const PRules w3Shorter = book_.Ref(1, RuleBook::Fibonacci(1, 3, "len", 1, "EndPoints", "W3Shorter"));
    // Point 4 named second: undetermined while it runs, so it binds nothing.
    const PRules w4Overlap = book_.Ref(1, RuleBook::Fibonacci(1, 4, "val", 0, "EndPoints", "W4Overlap"));
    struct Case {
        const char* why;
        const char* formula;
        std::vector<PRules> rules;
        int wave;
        // Empty means that no price on this side breaks the count. With W4Start and W4NoOverlap
        // both demanded, 1.5 beats 1.25 because a falling wave 4 meets it first.
        std::optional<double> below;
        std::optional<double> above;
    };
    const Case cases[] = {
        {"a rising wave without rules", "1-2-3>", {}, 3, 1.25, std::nullopt},
        {"a falling wave without rules", "1-2>", {}, 2, std::nullopt, 1.5},
        {"wave 2 not beyond the start of wave 1", "1-2>", {w2Start}, 2, 1.0, 1.5},
        {"the nearer of two levels", "1-2-3-4>", {w4Start, w4NoOverlap}, 4, 1.5, 2.0},
        {"a wave that must stay shorter", "1-2-3>", {w3Shorter}, 3, 1.25, 1.75},
        {"a rule that cannot yet decide", "1-2-3-4>", {w4Overlap}, 4, std::nullopt, 2.0},
        {"a rule about another point", "1-2-3-4>", {w2Start}, 4, std::nullopt, 2.0},
        {"what a yesno passes on", "1-2>", {book_.Ref(1, RuleBook::YesNo(w2Start))}, 2, 1.0, 1.5},
        {"both operands of an AND",
         "1-2-3-4>",
         {book_.Ref(1, RuleBook::And(w4Start, w4NoOverlap))},
         4,
         1.5,
         2.0},
        {"either operand of an OR",
         "1-2-3-4>",
         {book_.Ref(1, RuleBook::Or(w4Start, w4NoOverlap))},
         4,
         std::nullopt,
         2.0},
    };
    for (const Case& c : cases) {
        const std::optional<TInvalidation> levels = Levels(c.formula, c.rules);
        // Stops the test here, as the lines below dereference the optional.
        ASSERT_TRUE(levels.has_value()) << c.why;
        EXPECT_EQ(levels->Wave, c.wave) << c.why;
        EXPECT_EQ(levels->Below, c.below) << c.why;
        EXPECT_EQ(levels->Above, c.above) << c.why;
    }
}

TEST_F(InvalidationTest, AChainOfRulesSharedByBothOperandsIsWalkedOnce) {
    // Each rule the AND of the one before with itself: 2^99 paths to the two Fibonacci rules,
    // which a walk without memory follows until it runs out of time and memory.
    PRules chain =
        book_.Ref(1, RuleBook::And(book_.Ref(1, RuleBook::Fibonacci(4, 2, "val", 0, "EndPoints")),
                                   book_.Ref(1, RuleBook::Fibonacci(4, 1, "val", 0, "EndPoints"))));
    // The first AND has two paths to the Fibonacci rules and each of the 98 rounds doubles them,
    // giving 2^99. The levels must still equal those of the single AND.
    for (int depth = 1; depth < 99; ++depth) chain = book_.Ref(1, RuleBook::And(chain, chain));
    const std::optional<TInvalidation> levels = Levels("1-2-3-4>", {chain});
    ASSERT_TRUE(levels.has_value());
    EXPECT_EQ(levels->Below, 1.5);
    EXPECT_EQ(levels->Above, 2.0);
}

TEST_F(InvalidationTest, NoLevelsWithoutARunningWaveOrForARejectedCount) {
    // Built by hand because Levels needs a ">" in the label, and here every wave is finished.
    TWaves_5 count;
    count.Formula = "1-2-3";
    count.VWave = {1.0, 1.5, 1.25, 2.0, 0, 0};
    count.IWave = {10, 20, 30, 40, 0, 0};
    count.WaveArr = &pattern_;
    EvaluationState state(bars_);
    EXPECT_FALSE(InvalidationOf(count, state).has_value());
    // Wave 3 runs on to bar 59, where a Low goes below its start.
    bars_[50].Low = 1.2;
    // 1.2 is under point 2 at 1.25. The other bars' Low only equals that start, which leaves the
    // count alive, as the rising case without rules shows.
    EXPECT_FALSE(Levels("1-2-3>", {}).has_value());
}

}  // namespace
}  // namespace korvane
