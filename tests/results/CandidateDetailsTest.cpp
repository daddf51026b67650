// What the window tells of a count: its details beside the tree, its columns in the tree, and
// the levels behind both (targets passed or not).

#include <gtest/gtest.h>

#include <algorithm>

#include "data/DateTime.h"
#include "results/CandidateDetails.h"
#include "results/CountColumns.h"
#include "results/CountLevels.h"
#include "rules/RuleLibrary.h"

namespace korvane {
namespace {

// A zigzag on hourly bars from 2024.01.01 00:00 of five digits: every bar spans 1.1 .. 1.2,
// but bar 30 reaches down to 1.0 and bar 5 up to 1.4.
class CountTextTest : public ::testing::Test {
protected:
    CountTextTest() {
        zigzag.PatternName = "Zigzag";
        zigzag.NumWave = 3;
        zigzag.Subwaves[1] = {"A"};
        zigzag.Subwaves[2] = {"B"};
        zigzag.Subwaves[3] = {"C"};
        for (int i = 0; i < 48; ++i)
            history.Bars.push_back({EncodeDateTime(2024, 1, 1 + i / 24, i % 24, 0, 0), 1.15, 1.2, 1.1, 1.15});
        history.Bars[30].Low = 1.0;
        history.Bars[5].High = 1.4;
        history.PriceDigits = 5;

        w.s = "Zigzag";
        w.WaveArr = &zigzag;
        w.Formula = "1-2-3";
        w.IWave = {2, 3, 4, 5, 0, 0};
        w.VWave = {1.1, 1.2, 1.1, 1.4, 0, 0};
        w.PatternScore = 12.345;  // just above the half in binary
        w.PatternProbability = 80;
        w.ValueFibo = 0.125;  // an exact tie rounds away from zero
        w.TimeFibo = -3.5;
        w.ProportionFibo = 0;
        w.Fibonacci = 1234.005;
        // Rules without a text give no line; a text of one blank is a text.
        w.RlsStr = {
            {&texts[0], false}, {&texts[1], false}, {&texts[1], true}, {&texts[2], true}, {&texts[3], false}};
    }

    // Wave B still runs from point 1 (1.2 at bar 3) to bar 40, aiming at 1.3 (above its start:
    // bar 5's High has passed it), 1.05 (below: bar 30's Low has passed it) and 1.5 (above, never
    // reached); 0 and a text are no targets.
    void MakeRunning() {
        w.Formula = "1-2>";
        w.IWave = {2, 3, 40, 0, 0, 0};
        w.VWave = {1.1, 1.2, 0, 0, 0, 0};
        w.Targets = {"1.300000001", "1.05", "1.5", "0", "x"};
    }

    TPatternDescription zigzag;
    PriceHistory history;
    const std::string texts[4] = {"Wave 2 < 100% of wave 1", "", "Wave 4 no overlap", " "};
    TWaves_5 w;
};

TEST_F(CountTextTest, DetailsKeepTheirLinesAndAddWhatATraderReadsOffTheChart) {
    EvaluationState state(history.Bars);
    std::vector<std::string> expected{"Zigzag",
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
                                      "V  ",
                                      "",
                                      "Метка: 1-2-3",
                                      "Начало: 2024.01.01 02:00",
                                      "Конец: 2024.01.01 05:00"};
    EXPECT_EQ(CandidateDetailLines(w, history, state), expected);

    // A count ranked by its evidence tells its confidence, in whole percents, below its score,
    // and then why.
    w.Confidence = 45.5;
    expected.insert(expected.begin() + 3, "Уверенность: 46 %");
    EXPECT_EQ(CandidateDetailLines(w, history, state), expected);
    w.EvidenceParts = {{"rules_undecided", 2, -0.3, {}}, {"fibonacci", 30, 0.4, {}}};
    expected.insert(expected.begin() + 4,
                    "подкреплена: Фибоначчи по цене; слабее всего: 2 правила не решены");
    EXPECT_EQ(CandidateDetailLines(w, history, state), expected);
}

TEST_F(CountTextTest, TargetsArePassedWhenABarSinceTheRunningWavesStartReachedThem) {
    MakeRunning();
    const std::vector<std::optional<TargetLevel>> levels = TargetLevelsOf(w, history);
    ASSERT_EQ(levels.size(), 5u);
    ASSERT_TRUE(levels[0] && levels[1] && levels[2]);
    EXPECT_EQ(levels[0]->Price, 1.3);  // rounded to the five digits
    EXPECT_TRUE(levels[0]->Passed);
    EXPECT_TRUE(levels[1]->Passed);
    EXPECT_FALSE(levels[2]->Passed);
    EXPECT_FALSE(levels[3]);  // 0 and text are no levels
    EXPECT_FALSE(levels[4]);

    // Bar 5's High is before a start at bar 6: 1.3 is not reached any more.
    w.IWave[1] = 6;
    EXPECT_FALSE(TargetLevelsOf(w, history)[0]->Passed);
    EXPECT_TRUE(TargetLevelsOf(w, history)[1]->Passed);
    // A count whose waves have all ended has no targets to tell.
    w.Targets.clear();
    EXPECT_TRUE(TargetLevelsOf(w, history).empty());
}

TEST_F(CountTextTest, DetailsOfARunningWaveListItsTargets) {
    MakeRunning();
    EvaluationState state(history.Bars);
    const std::vector<std::string> lines = CandidateDetailLines(w, history, state);
    const std::vector<std::string> targets{"Цели волны B:", "  1.30000 — пройдена", "  1.05000 — пройдена",
                                           "  1.50000 — не пройдена"};
    const auto found = std::search(lines.begin(), lines.end(), targets.begin(), targets.end());
    ASSERT_NE(found, lines.end()) << ::testing::PrintToString(lines);
    const std::vector<std::string> times{"Метка: 1-2>", "Начало: 2024.01.01 02:00",
                                         "Конец: 2024.01.02 16:00"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), times.begin(), times.end()), lines.end())
        << ::testing::PrintToString(lines);
}

TEST_F(CountTextTest, ColumnsTellLabelFixedTimesScoreConfidenceRunningWaveAndBreakingPrices) {
    EvaluationState state(history.Bars);
    EXPECT_EQ(CountColumnTexts(w, history, state),
              (CountColumns{"1-2-3", "2024.01.01 02:00", "2024.01.01 05:00", "12.35", "", "", ""}));
    MakeRunning();
    const CountColumns running = CountColumnTexts(w, history, state);
    EXPECT_EQ(running[0], "1-2>");
    // The running wave's end is the range's last bar, not a point of the count.
    EXPECT_EQ(running[2], "2024.01.01 03:00");
    EXPECT_EQ(running[5], "B");
    // An open start is the range's first bar: the first fixed point is point 1.
    w.Formula = "1<-2>";
    EXPECT_EQ(CountColumnTexts(w, history, state)[1], "2024.01.01 03:00");
    // A point off the series has no time.
    w.Formula = "1-2>";
    w.IWave[1] = 99;
    EXPECT_EQ(CountColumnTexts(w, history, state)[2], "");
}

TEST_F(CountTextTest, ConfidenceColumnIsInWholePercentsAndMarksThePanelsCounts) {
    EvaluationState state(history.Bars);
    const struct {
        double confidence;
        CountRole role;
        const char* text;
    } cases[] = {{29.35, CountRole::Primary, "29 % осн."}, {12.5, CountRole::Alternate, "13 % альт."},
                 {0.3, CountRole::Other, "< 1 %"},         {99.7, CountRole::Other, "> 99 %"},
                 {100, CountRole::Primary, "100 % осн."},  {0, CountRole::Primary, ""}};
    for (const auto& c : cases) {
        w.Confidence = c.confidence;
        EXPECT_EQ(CountColumnTexts(w, history, state, c.role)[ConfidenceColumn], c.text) << c.confidence;
    }
}

TEST(InvalidationTextTest, NamesEitherSideRoundedToTheDigits) {
    TInvalidation levels;
    levels.Below = 1.11392766990291;
    EXPECT_EQ(InvalidationText(levels, 5), "ниже 1.11393");
    levels.Above = 1.2;
    EXPECT_EQ(InvalidationText(levels, 5), "ниже 1.11393 или выше 1.20000");
    levels.Below.reset();
    EXPECT_EQ(InvalidationText(levels, 2), "выше 1.20");
}

}  // namespace
}  // namespace korvane
