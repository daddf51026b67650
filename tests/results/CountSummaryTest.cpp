/*
 * Checks the facts a user reads off a count: the wave still running, the bars it spans, the target
 * nearest to a price, and the summary lines that tell scores, dates and the running wave. The
 * formula steers most of this: "<" after the first wave marks an open start and ">" after the last
 * an open end. The local helper builds a count from a formula, and the tests fill in the points or
 * scores they need.
 */
#include <gtest/gtest.h>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "results/CountSummary.h"
#include "rules/RuleLibrary.h"

namespace korvane {
namespace {

TWaves_5 Count(const char* formula, double score, std::vector<std::string> targets = {}) {
    TWaves_5 w;
    w.Formula = formula;
    w.PatternScore = score;
    w.Targets = std::move(targets);
    return w;
}

TEST(CountSummaryTest, RunningWaveIsTheWaveMarkedAsStillRunning) {
    const struct {
        const char* formula;
        // 0 stands for no running wave. An open start alone does not make one, as "3<-4-5" shows:
        // only a closing ">" does.
        int wave;
    } cases[] = {{"1<-2-3>", 3}, {"1-2>", 2}, {"2<-3-4-5>", 5}, {"1-2-3-4-5", 0}, {"3<-4-5", 0}};
    for (const auto& c : cases) EXPECT_EQ(RunningWave(Count(c.formula, 0)), c.wave) << c.formula;
}

TEST(CountSummaryTest, CountBarsAreThoseOfTheFirstAndLastPointThatTheFormulaUses) {
    const struct {
        const char* formula;
        // Wave n begins at point n-1, so "2<-3-4>" spans points 1 to 4, which are bars 11 and 14.
        // The open marks do not move either end.
        std::pair<std::int32_t, std::int32_t> bars;
    } cases[] = {
        {"1-2-3", {10, 13}},   {"1-2>", {10, 12}},    {"3<-4-5", {12, 15}},
        {"2<-3-4>", {11, 14}}, {"3<-4-5>", {12, 15}}, {"1<-2-3-4-5>", {10, 15}},
    };
    for (const auto& c : cases) {
        TWaves_5 w = Count(c.formula, 0);
        // Point k stands on bar 10 + k, so a wrong bar in a failure tells at once which point was
        // taken.
        w.IWave = {10, 11, 12, 13, 14, 15};
        EXPECT_EQ(CountBars(w), c.bars) << c.formula;
    }
}

TEST(CountSummaryTest, NearestTargetIsTheTargetClosestToThePriceOnEitherSide) {
    // At 2.2 the target 2.5 is 0.3 away and 1.5 is 0.7 away, so the one above wins. At 1.0 the
    // target 0.9 wins from below, 0.1 away against 0.5.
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
    // A target that is not a number raises an error even when a readable one stands before it; it
    // is not skipped.
    EXPECT_THROW(NearestTarget(Count("1-2>", 0, {"1.5", "x"}), 1.0), ConversionError);
}

TEST(CountSummaryTest, SummaryLinesGiveScoresTheDatesOfTheCountBarsAndTheRunningWave) {
    TPatternDescription impulse;
    impulse.NumWave = 5;
    // The first string of a subwave entry is the wave's label, which the running-wave line prints:
    // wave 2 of the zigzag below is told as "B", not as 2.
    for (int k = 1; k <= 5; ++k) impulse.Subwaves[k] = {std::string(1, static_cast<char>('0' + k))};
    TPatternDescription zigzag;
    zigzag.NumWave = 3;
    zigzag.Subwaves[1] = {"A"};
    zigzag.Subwaves[2] = {"B"};
    zigzag.Subwaves[3] = {"C"};
    std::vector<TBar> bars;
    // One bar an hour from midnight makes the bar index equal to the hour, so bar 8 must be told
    // as 08:00.
    for (int hour = 0; hour < 24; ++hour)
        bars.push_back(TBar{EncodeDateTime(2024, 3, 5, hour, 0, 0), 1, 1, 1, 1});

    const struct {
        const TPatternDescription* pattern;
        const char* formula;
        std::array<double, 6> prices;
        std::array<std::int32_t, 6> bars;
        std::vector<std::string> lines;
    } cases[] = {
        // Point 0 is open: it stands on the bar where the stretch begins; point 5 still runs.
        {&impulse,
         "1<-2-3-4-5>",
         {0, 1.2, 1.1, 1.5, 1.3, 1.6},
         {1, 2, 4, 6, 8, 11},
         {"Начало: 2024.03.05 01:00", "Конец: 2024.03.05 11:00", "Волна 5 идёт"}},
        // A three-wave count ends at point 3 whatever its later entries hold.
        {&zigzag,
         "1-2-3",
         {1.0, 1.1, 1.05, 1.2, 9, 9},
         {3, 5, 7, 9, 20, 21},
         {"Начало: 2024.03.05 03:00", "Конец: 2024.03.05 09:00", "Все волны завершены"}},
        {&zigzag,
         "1-2>",
         {1.0, 1.1, 0, 0, 0, 0},
         {3, 5, 8, 0, 0, 0},
         {"Начало: 2024.03.05 03:00", "Конец: 2024.03.05 08:00", "Волна B идёт"}},
    };
    for (const auto& c : cases) {
        TWaves_5 w = Count(c.formula, 123.456);
        w.PatternProbability = 40;
        w.WaveArr = c.pattern;
        w.VWave = c.prices;
        w.IWave = c.bars;
        // Scores are told with two decimals, so 123.456 becomes 123.46 and 40 becomes 40.00.
        std::vector<std::string> expected{"Оценка: 123.46", "Вероятность паттерна: 40.00"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(CountSummaryLines(w, bars), expected) << c.formula;
        // On a series that does not hold the count's bars the dates are left out.
        expected.erase(expected.begin() + 2, expected.begin() + 4);
        // Entries 2 and 3, the start and end dates, are gone from the expected lines, so the line
        // on the running wave now follows the two scores directly.
        EXPECT_EQ(CountSummaryLines(w, {}), expected) << c.formula;
        // A count ranked by its evidence tells its confidence after its score.
        w.Confidence = 12.345;
        expected.insert(expected.begin() + 1, "Уверенность: 12 %");
        // The comparisons above leave Confidence unset and expect no line for it. Once set, 12.345
        // is told as a whole percentage, 12.
        EXPECT_EQ(CountSummaryLines(w, {}), expected) << c.formula;
    }
}

}  // namespace
}  // namespace korvane
