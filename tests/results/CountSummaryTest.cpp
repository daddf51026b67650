#include <gtest/gtest.h>

#include "data/Errors.h"
#include "results/CountSummary.h"

namespace korvane {
namespace {

TWaves_5 Count(const char* formula, double score, std::vector<std::string> targets = {}) {
    TWaves_5 w;
    w.Formula = formula;
    w.PatternScore = score;
    w.Targets = std::move(targets);
    return w;
}

TEST(CountSummaryTest, BestCountIsTheHighestScoreAndTheEarlierOfEquals) {
    CandidateTree tree;
    TNode* position = tree.NewNode("1", nullptr);
    EXPECT_EQ(BestCount(position->Child), nullptr);
    const double scores[] = {1.5, 7.25, 3, 7.25};
    for (const double score : scores) position->Add(tree, "Zigzag", tree.Keep(Count("1<-2-3>", score)));
    EXPECT_EQ(BestCount(position->Child), position->Child[1]);
}

TEST(CountSummaryTest, RunningWaveIsTheWaveMarkedAsStillRunning) {
    const struct {
        const char* formula;
        int wave;
    } cases[] = {{"1<-2-3>", 3}, {"1-2>", 2}, {"2<-3-4-5>", 5}, {"1-2-3-4-5", 0}, {"3<-4-5", 0}};
    for (const auto& c : cases) EXPECT_EQ(RunningWave(Count(c.formula, 0)), c.wave) << c.formula;
}

TEST(CountSummaryTest, CountBarsAreThoseOfTheFirstAndLastPointThatTheFormulaUses) {
    const struct {
        const char* formula;
        std::pair<std::int32_t, std::int32_t> bars;
    } cases[] = {
        {"1-2-3", {10, 13}},   {"1-2>", {10, 12}},    {"3<-4-5", {12, 15}},
        {"2<-3-4>", {11, 14}}, {"3<-4-5>", {12, 15}}, {"1<-2-3-4-5>", {10, 15}},
    };
    for (const auto& c : cases) {
        TWaves_5 w = Count(c.formula, 0);
        w.IWave = {10, 11, 12, 13, 14, 15};
        EXPECT_EQ(CountBars(w), c.bars) << c.formula;
    }
}

TEST(CountSummaryTest, NearestTargetIsTheTargetClosestToThePriceOnEitherSide) {
    const struct {
        std::vector<std::string> targets;
        double price;
        std::optional<double> nearest;
    } cases[] = {
        {{"1.5", "2.5", "0.9"}, 1.0, 0.9},
        {{"1.5", "2.5", "0.9"}, 2.2, 2.5},
        {{"1.25", "0.75"}, 1.0, 1.25},  // equally near: the first
        {{"1E-5"}, 7, 1e-5},
        {{}, 1.0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestTarget(Count("1-2>", 0, c.targets), c.price), c.nearest) << c.price;
    EXPECT_THROW(NearestTarget(Count("1-2>", 0, {"1.5", "x"}), 1.0), ConversionError);
}

}  // namespace
}  // namespace korvane
