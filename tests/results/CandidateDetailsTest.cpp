#include <gtest/gtest.h>

#include "results/CandidateDetails.h"

namespace korvane {
namespace {

TEST(CandidateDetailLinesTest, ScoresWithTwoDecimalsThenTheRulesWithText) {
    TWaves_5 w;
    w.s = "Impulse";
    w.PatternScore = 12.345;  // just above the half in binary
    w.PatternProbability = 80;
    w.ValueFibo = 0.125;  // an exact tie rounds away from zero
    w.TimeFibo = -3.5;
    w.ProportionFibo = 0;
    w.Fibonacci = 1234.005;
    // Rules without a text give no line; a text of one blank is a text.
    const std::string texts[] = {"Wave 2 < 100% of wave 1", "", "Wave 4 no overlap", " "};
    w.RlsStr = {
        {&texts[0], false}, {&texts[1], false}, {&texts[1], true}, {&texts[2], true}, {&texts[3], false}};
    const std::vector<std::string> expected{"Impulse",
                                            "",
                                            "Score: 12.35",
                                            "",
                                            "Probability: 80.00",
                                            "FiboPriceScore: 0.13",
                                            "FiboTimeScore: -3.50",
                                            "FiboProportionalScore: 0.00",
                                            "Fibonacci: 1234.01",
                                            "Правила:",
                                            "V Wave 2 < 100% of wave 1",
                                            "? Wave 4 no overlap",
                                            "V  "};
    EXPECT_EQ(CandidateDetailLines(w), expected);

    // A count ranked by its evidence tells its confidence below its score.
    w.Confidence = 45.5;
    std::vector<std::string> ranked = expected;
    ranked.insert(ranked.begin() + 3, "Уверенность: 45.50 %");
    EXPECT_EQ(CandidateDetailLines(w), ranked);
}

}  // namespace
}  // namespace korvane
