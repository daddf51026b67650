#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "search/EvidenceParts.h"
#include "search/EvidenceRanking.h"
#include "search/SearchTestSupport.h"
#include "search/SubwaveScore.h"
#include "search/WaveEnds.h"

namespace korvane {
namespace {

using testing::BarsFromPrices;

// A rise from 10 on bar 0 that peaks at 25 on bar 2 and is counted as ending at 22 on bar 3,
// a fall to 15 on bar 5 and a rise to 30 on bar 7.
class EvidenceRankingTest : public ::testing::Test {
protected:
    void SetUp() override {
        bars = BarsFromPrices({10, 18, 25, 22, 18, 15, 24, 30});
        pyramid = std::make_unique<SwingPyramid>(bars, 0);
        pyramid->BuildSwingPyramid(nullptr);
        extremes = std::make_unique<RangeExtremesTable>(bars);
        pattern.NumWave = 3;
        pattern.PatternProbability = 40;
        for (int k = 1; k <= 3; ++k) pattern.Subwaves[k] = {"w", "2", "Sub"};
    }

    // A "1-2-3" count on bars 0, end1, 5, 7 with its three position nodes.
    TNode* Count(std::int32_t end1, double price1) {
        TWaves_5 record;
        record.s = "Three";
        record.Formula = "1-2-3";
        record.IWave = {0, end1, 5, 7, 0, 0};
        record.VWave = {10, price1, 15, 30, 0, 0};
        record.PatternProbability = 40;
        record.Fibonacci = 12;
        record.WaveArr = &pattern;
        TNode* node = tree.NewNode("Three", tree.Keep(std::move(record)));
        for (int k = 1; k <= 3; ++k) node->Add(tree, std::to_string(k), nullptr);
        return node;
    }

    // Hangs a subcount with these points under wave k of `count`.
    void Subcount(TNode* count, int k, std::array<double, 6> prices, double score) {
        TWaves_5 record;
        record.VWave = prices;
        record.PatternProbability = 30;
        record.PatternScore = score;
        count->Child[static_cast<std::size_t>(k - 1)]->Add(tree, "Sub", tree.Keep(std::move(record)));
    }

    std::vector<TBar> bars;
    std::unique_ptr<SwingPyramid> pyramid;
    std::unique_ptr<RangeExtremesTable> extremes;
    TPatternDescription pattern;
    CandidateTree tree;
};

// Whether a wave ends at its own extreme, and when its chosen subcount allows it not to.
TEST_F(EvidenceRankingTest, AWaveThatEndsShortOfItsExtremeIsAllowedOnlyByItsChosenSubcount) {
    TPatternDescription five;
    five.NumWave = 5;
    struct Case {
        const char* name;
        std::int32_t end1;
        double price1;
        const char* subcount;  // nullptr: none
        bool fiveWaves;
        std::array<double, 6> subPrices;
        WaveEnd wave1;
    };
    const Case cases[] = {
        {"at its highest bar", 2, 25, nullptr, false, {}, WaveEnd::AtExtreme},
        // Ending at 22 on bar 3, wave 1 has bar 2's 25 above its end.
        {"short, no subcount", 3, 22, nullptr, false, {}, WaveEnd::Short},
        {"short, a three reaching beyond", 3, 22, "Sub", false, {10, 25, 20, 22, 0, 0}, WaveEnd::Short},
        // A truncated fifth is allowed as the last wave of a five or a three only.
        {"short, a truncated five as wave 1",
         3,
         22,
         "Impulse",
         true,
         {10, 16, 12, 25, 20, 22},
         WaveEnd::Short},
        {"short, a contracting triangle",
         3,
         22,
         "ContractingTriangle",
         true,
         {10, 25, 12, 20, 14, 22},
         WaveEnd::Sideways},
        {"short, a barrier triangle",
         3,
         22,
         "BarrierTriangle",
         true,
         {10, 25, 12, 20, 14, 22},
         WaveEnd::Sideways},
        {"short, a running flat", 3, 22, "RunningFlat", false, {10, 25, 9, 22, 0, 0}, WaveEnd::Sideways},
        {"short, a double three", 3, 22, "DoubleThree", false, {10, 25, 12, 22, 0, 0}, WaveEnd::Sideways},
        {"short, a triple three", 3, 22, "TripleThree", true, {10, 25, 12, 20, 14, 22}, WaveEnd::Sideways},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNode* count = Count(c.end1, c.price1);
        if (c.subcount != nullptr) {
            TWaves_5 record;
            record.VWave = c.subPrices;
            record.WaveArr = c.fiveWaves ? &five : nullptr;
            count->Child[0]->Add(tree, c.subcount, tree.Keep(std::move(record)));
        }
        EXPECT_EQ(JudgeWaveEnd(*count, *count->Child[0], *extremes), c.wave1);
        // Wave 3 ends at 30 on bar 7, its extreme.
        EXPECT_EQ(JudgeWaveEnd(*count, *count->Child[2], *extremes), WaveEnd::AtExtreme);
        const bool passes = c.wave1 == WaveEnd::Short;
        EXPECT_EQ(MeasureEvidence(*count, *pyramid, *extremes).EndsPassed, passes ? 1 : 0);
        EXPECT_EQ(CountWaveEnds(*count, *extremes, WaveEnd::Short), passes ? 1 : 0);
    }

    // The last wave, a C, ending at 28 on bar 4 below bar 3's 30: short, unless its chosen
    // subcount is a five whose point stands beyond the end (a truncated fifth), which costs.
    const std::vector<TBar> cBars = BarsFromPrices({10, 25, 15, 30, 28, 29});
    const RangeExtremesTable cExtremes(cBars);
    TWaves_5 record;
    record.Formula = "1-2-3";
    record.IWave = {0, 1, 2, 4, 0, 0};
    record.VWave = {10, 25, 15, 28, 0, 0};
    record.WaveArr = &pattern;
    TNode* count = tree.NewNode("Three", tree.Keep(std::move(record)));
    for (int k = 1; k <= 3; ++k) count->Add(tree, std::to_string(k), nullptr);
    EXPECT_EQ(JudgeWaveEnd(*count, *count->Child[2], cExtremes), WaveEnd::Short);
    TWaves_5 truncated;
    truncated.VWave = {15, 22, 18, 30, 26, 28};
    truncated.WaveArr = &five;
    count->Child[2]->Add(tree, "Impulse", tree.Keep(std::move(truncated)));
    EXPECT_EQ(JudgeWaveEnd(*count, *count->Child[2], cExtremes), WaveEnd::Truncated);
    EXPECT_EQ(CountWaveEnds(*count, cExtremes, WaveEnd::Truncated), 1);
}

TEST_F(EvidenceRankingTest, TermsCountRulesAndSumTheBestSubcountOfEachWave) {
    static const std::string held = "held";
    static const std::string open = "open";
    TNode* count = Count(2, 25);
    count->Ptr->RlsStr = {{&held, false}, {&open, true}, {&held, false}};
    Subcount(count, 1, {10, 20, 15, 25, 0, 0}, 4);
    Subcount(count, 3, {15, 28, 20, 30, 0, 0}, 6);
    const EvidenceTerms terms = MeasureEvidence(*count, *pyramid, *extremes);
    EXPECT_EQ(terms.RulesHeld, 2);
    EXPECT_EQ(terms.RulesUndecided, 1);
    EXPECT_EQ(terms.VisibleWaves, 3);
    EXPECT_EQ(terms.WavesExplained, 2);
    EXPECT_EQ(terms.FixedPoints, 4);
    EXPECT_DOUBLE_EQ(terms.Prior, 0.4);
    // Summed, not averaged: 0.07 * 2 * 30 + 0.4 * score for each of the two waves.
    EXPECT_NEAR(terms.Subdivisions, (4.2 + 0.4 * 4) + (4.2 + 0.4 * 6), 1e-12);
}

TEST_F(EvidenceRankingTest, ProminenceIsThatOfTheLeastProminentFixedPoint) {
    const std::int32_t top = pyramid->LevelCount() - 1;
    const std::vector<std::int32_t> coarsest = pyramid->Points(top).iZigZag;
    ASSERT_GE(coarsest.size(), 2U);
    TNode* count = Count(2, 25);
    count->Ptr->VWave = {1, 1, 0, 0, 0, 0};
    count->Ptr->IWave = {coarsest[0], coarsest[1], 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(MeasureEvidence(*count, *pyramid, *extremes).Prominence, 1);
    // Bar 3 lies within the fall from 25 to 15: no level holds it.
    count->Ptr->IWave[1] = 3;
    EXPECT_DOUBLE_EQ(MeasureEvidence(*count, *pyramid, *extremes).Prominence, 0);
}

TEST_F(EvidenceRankingTest, RankingOrdersByKeyAndCountsShareTheConfidence) {
    TNode position;
    TNode* passing = Count(3, 22);
    TNode* plain = Count(2, 25);
    TNode* explained = Count(2, 25);
    Subcount(explained, 1, {10, 20, 15, 25, 0, 0}, 4);
    position.Child = {passing, plain, explained};
    RankByEvidence(position, *pyramid, *extremes, false);
    ASSERT_EQ(position.Child.size(), 3U);
    EXPECT_EQ(position.Child[0], explained);
    EXPECT_EQ(position.Child[1], plain);
    EXPECT_EQ(position.Child[2], passing);
    double total = 0;
    for (const TNode* count : position.Child) {
        EXPECT_GT(count->Ptr->Confidence, 0);
        total += count->Ptr->Confidence;
        if (count != position.Child.front()) {
            EXPECT_LT(count->Ptr->Confidence, position.Child.front()->Ptr->Confidence);
        }
    }
    // The counts share one chance between them, with room for "none of these".
    EXPECT_LT(total, 100);
}

// docs/ranking.md tells the weights and the confidence model in two tables, | name | wave start |
// open both ends |: rows in the order of EvidenceTermRows, then Key, NoneBase, NoneSlope,
// NonePerCount. The doc is what a trader reads: it must say what the code does.
std::vector<std::pair<double, double>> DocumentedRows(const std::string& header) {
    std::ifstream doc(std::string(KORVANE_SOURCE_DIR) + "/docs/ranking.md");
    std::string line;
    while (std::getline(doc, line) && line != header) {
    }
    std::getline(doc, line);  // |---|
    std::vector<std::pair<double, double>> rows;
    const auto number = [](std::string text) {
        // The doc writes a minus as U+2212.
        for (std::size_t at; (at = text.find("\u2212")) != std::string::npos;) text.replace(at, 3, "-");
        return std::stod(text);
    };
    while (std::getline(doc, line) && line.rfind("|", 0) == 0) {
        std::vector<std::string> cells;
        std::stringstream cellsOf(line.substr(1));
        for (std::string cell; std::getline(cellsOf, cell, '|');) cells.push_back(cell);
        if (cells.size() < 3) break;
        rows.emplace_back(number(cells[1]), number(cells[2]));
    }
    return rows;
}

TEST(EvidenceRankingDocTest, TheTablesOfDocsRankingMdAreTheWeightsAndTheConfidenceModel) {
    const std::vector<std::pair<double, double>> weights =
        DocumentedRows("| term | wave start | open both ends |");
    const std::span<const EvidenceTermRow> rows = EvidenceTermRows();
    ASSERT_EQ(weights.size(), rows.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        SCOPED_TRACE(rows[i].Name);
        EXPECT_EQ(weights[i].first, WaveStartWeights.*rows[i].Weight);
        EXPECT_EQ(weights[i].second, OpenBothWeights.*rows[i].Weight);
    }
    const std::vector<std::pair<double, double>> model =
        DocumentedRows("| confidence model | wave start | open both ends |");
    const std::vector<std::pair<double, double>> code{
        {WaveStartConfidence.Key, OpenBothConfidence.Key},
        {WaveStartConfidence.NoneBase, OpenBothConfidence.NoneBase},
        {WaveStartConfidence.NoneSlope, OpenBothConfidence.NoneSlope},
        {WaveStartConfidence.NonePerCount, OpenBothConfidence.NonePerCount}};
    EXPECT_EQ(model, code);
}

TEST(EvidenceRankingDocTest, TheKeyIsTheSumOfTheListedContributions) {
    EvidenceTerms terms;
    terms.Prior = 0.45;
    terms.Fibonacci = 12;
    terms.RulesHeld = 7;
    terms.RulesUndecided = 2;
    terms.Subdivisions = 9.5;
    terms.WavesExplained = 3;
    terms.VisibleWaves = 5;
    terms.Prominence = 0.6;
    terms.EndsPassed = 1;
    terms.FixedPoints = 5;
    terms.SubdivisionsPerWave = 1.9;
    terms.ExplainedShare = 0.6;
    terms.UndecidedShare = 0.25;
    double sum = 0;
    for (const EvidenceTermRow& row : EvidenceTermRows())
        sum += OpenBothWeights.*row.Weight * row.Value(terms);
    EXPECT_EQ(EvidenceKey(terms, OpenBothWeights), sum);
    // The totals that grow with the number of waves weigh nothing; their per-wave forms do.
    EXPECT_DOUBLE_EQ(sum, 0.45 * 0.0397 + 12 * 0.0185 + 7 * 0.042 + 2 * -0.1202 + 5 * 0.1566 + 0.6 * -0.1076 +
                              1 * -1.0 + 5 * 0.1014 + 1.9 * 0.2 + 0.6 * -0.3744 + 0.25 * 0.078);
}

}  // namespace
}  // namespace korvane
