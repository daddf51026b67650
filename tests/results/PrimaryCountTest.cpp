#include <gtest/gtest.h>

#include <array>
#include <map>

#include "data/DateTime.h"
#include "results/PrimaryCount.h"
#include "rules/RuleLibrary.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

// Forty hourly bars from 2020.01.01 00:00, prices with three digits.
PriceHistory HourlyBars() {
    PriceHistory history;
    history.PriceDigits = 3;
    for (int i = 0; i < 40; ++i) {
        TBar bar;
        bar.DateTime = EncodeDateTime(2020, 1, 1 + i / 24, i % 24, 0, 0);
        bar.Open = bar.High = bar.Low = bar.Close = 1.2;
        history.Bars.push_back(bar);
    }
    return history;
}

// Counts of a run in its order, each with the prices that break it (none when neither is given)
// and its confidence.
class PrimaryCountTest : public ::testing::Test {
protected:
    PrimaryCountTest() {
        waves.NumWave = 5;
        for (int k = 1; k <= 5; ++k) waves.Subwaves[k] = {std::string(1, static_cast<char>('0' + k))};
    }

    TNode* Count(const std::string& pattern, const std::string& formula, double point1,
                 std::optional<double> below, std::optional<double> above, double confidence = 0,
                 std::int32_t bar1 = 10) {
        TWaves_5 record;
        record.s = pattern;
        record.Formula = formula;
        record.IWave = {0, bar1, 20, 30, 0, 0};
        record.VWave = {0, point1, 1.2, 0, 0, 0};
        record.WaveArr = &waves;
        record.Confidence = confidence;
        TWaves_5* kept = tree.Keep(std::move(record));
        breaks[kept] = below || above ? std::optional(TInvalidation{3, below, above}) : std::nullopt;
        TNode* node = tree.NewNode(pattern, kept);
        counts.push_back(node);
        return node;
    }

    PrimaryAndAlternates Choose() {
        return ChoosePrimaryAndAlternates(counts, [&](const TWaves_5& w) { return breaks.at(&w); });
    }

    // Hangs under wave `wave` of `count` its best subcount "1-2-3" with points at `bars` and
    // `prices`, then another that a right click chose.
    void Subdivide(TNode* count, int wave, std::array<std::int32_t, 4> bars, std::array<double, 4> prices) {
        TWaves_5 record;
        record.s = "Zigzag";
        record.Formula = "1-2-3";
        record.WaveArr = &waves;
        for (std::size_t k = 0; k < 4; ++k) {
            record.IWave[k] = bars[k];
            record.VWave[k] = prices[k];
        }
        TNode* position = count->Add(tree, std::to_string(wave), nullptr);
        TWaves_5 other = record;
        position->Add(tree, "Zigzag", tree.Keep(std::move(record)));
        other.IWave = {0, 6, 8, 12, 0, 0};  // would hold count 3's point 1: not looked at
        other.VWave = {1.0, 1.6, 1.3, 1.5, 0, 0};
        position->Add(tree, "Zigzag", tree.Keep(std::move(other)));
        position->Select = 1;
    }

    TPatternDescription waves;
    PriceHistory history = HourlyBars();
    CandidateTree tree;
    std::vector<TNode*> counts;
    std::map<const TWaves_5*, std::optional<TInvalidation>> breaks;
};

TEST_F(PrimaryCountTest, AlternatesTellOtherStoriesAndAreAtMostThree) {
    Count("Impulse", "1<-2-3>", 1.5, 1.1, std::nullopt);
    Count("Impulse", "1<-2-3>", 1.5, 1.1, std::nullopt);  // the same story again: left out
    Count("Zigzag", "1<-2-3>", 1.5, 1.0, std::nullopt);   // another pattern
    Count("Impulse", "2<-3-4>", 1.5, 1.1, 1.6);           // another running wave
    Count("Impulse", "1<-2-3>", 1.4, 1.1, std::nullopt);  // other points
    Count("Flat", "1<-2-3>", 1.5, 1.0, std::nullopt);     // a fourth alternate: too many
    const PrimaryAndAlternates chosen = Choose();
    ASSERT_TRUE(chosen.Primary);
    EXPECT_EQ(chosen.Primary->Rank, 1);
    EXPECT_EQ(chosen.Primary->VariantRanks, std::vector<int>{2});  // the same points: a variant
    ASSERT_EQ(chosen.Alternates.size(), 3U);
    EXPECT_EQ(chosen.Alternates[0].Rank, 3);
    EXPECT_EQ(chosen.Alternates[1].Rank, 4);
    EXPECT_EQ(chosen.Alternates[2].Rank, 5);
    // The dump's alternates keep to the stories alone, the fourth of them too.
    std::vector<const TNode*> stories = OtherStoryCounts(counts);
    EXPECT_EQ(stories, (std::vector<const TNode*>{counts[2], counts[3], counts[4]}));
}

TEST_F(PrimaryCountTest, ACountWhosePointStandsOnTheScenariosSubdivisionIsAVariantAndAddsItsConfidence) {
    TNode* primary = Count("Impulse", "1<-2-3>", 1.5, 1.1, std::nullopt, 30);
    // Wave 1 of the primary, up to its point 1 on bar 10, subdivides with a top on bar 4 at 1.45.
    Subdivide(primary, 1, {0, 4, 7, 10}, {1.0, 1.45, 1.3, 1.5});
    Count("Impulse", "1<-2-3>", 1.45, 1.1, std::nullopt, 20, 4);  // ends wave 1 at that inner top
    Count("Impulse", "1<-2-3>", 1.6, 1.1, std::nullopt, 15, 6);   // a top the primary does not have
    TNode* mirrored = Count("Impulse", "1<-2-3>", 1.5, 1.1, std::nullopt, 10, 12);
    // ... and one whose own subdivision holds the primary's point 1: a variant the other way.
    Subdivide(mirrored, 1, {2, 10, 11, 12}, {1.0, 1.5, 1.3, 1.5});
    Count("Impulse", "1<-2-3>", 1.0, 1.1, std::nullopt, 5);  // wave 2 rises: another direction
    const PrimaryAndAlternates chosen = Choose();
    ASSERT_TRUE(chosen.Primary);
    EXPECT_EQ(chosen.Primary->VariantRanks, (std::vector<int>{2, 4}));
    EXPECT_DOUBLE_EQ(chosen.Primary->ScenarioConfidence, 60);
    EXPECT_EQ(chosen.Primary->RunningRises, std::optional(true));
    ASSERT_EQ(chosen.Alternates.size(), 2U);
    const RankedCount& other = chosen.Alternates[0];
    EXPECT_EQ(other.Rank, 3);
    EXPECT_DOUBLE_EQ(other.ScenarioConfidence, 15);
    ASSERT_EQ(other.Differences.size(), 1U);
    EXPECT_EQ(other.Differences[0].Point, 1);
    EXPECT_EQ(other.Differences[0].Alternate, (ScenarioPoint{PointFixed, 6, 1.6}));
    EXPECT_EQ(other.Differences[0].Primary, (ScenarioPoint{PointFixed, 10, 1.5}));
    EXPECT_EQ(chosen.Alternates[1].Rank, 5);
    EXPECT_EQ(chosen.Alternates[1].RunningRises, std::optional(false));
    // The order and the counts' own confidences stay as the ranking gave them.
    EXPECT_DOUBLE_EQ(counts[1]->Ptr->Confidence, 20);
    EXPECT_FALSE(IsVariantOf(*counts[2], *primary));
}

TEST_F(PrimaryCountTest, TheFirstAlternateThatSurvivesThePrimarysBreakTakesOver) {
    Count("Impulse", "1<-2-3>", 1.5, 1.1, 1.6);
    Count("Zigzag", "1<-2-3>", 1.5, 1.1, std::nullopt);  // breaks at the same low: no use below
    Count("Flat", "1<-2-3>", 1.5, 1.0, 1.6);             // survives a low of 1.1, not a high of 1.6
    Count("Triangle", "1<-2-3>", 1.5, 1.0, 1.7);
    const PrimaryAndAlternates chosen = Choose();
    ASSERT_TRUE(chosen.TakesOverBelow);
    EXPECT_EQ(chosen.Alternates[*chosen.TakesOverBelow].Rank, 3);
    ASSERT_TRUE(chosen.TakesOverAbove);
    EXPECT_EQ(chosen.Alternates[*chosen.TakesOverAbove].Rank, 2);  // nothing breaks it above

    counts.resize(2);
    const PrimaryAndAlternates two = Choose();
    EXPECT_FALSE(two.TakesOverBelow);
}

TEST_F(PrimaryCountTest, NoCountsNoPrimary) {
    const PrimaryAndAlternates chosen = Choose();
    EXPECT_FALSE(chosen.Primary);
    EXPECT_TRUE(chosen.Alternates.empty());
    EXPECT_TRUE(PrimaryCountLines(chosen, SearchMode::Extended, history).empty());
}

TEST_F(PrimaryCountTest, LinesTellEachCountWhatBreaksItAndWhoTakesOver) {
    Count("Impulse", "1<-2-3>", 1.5, 1.1, 1.6, 53.875);
    Count("Zigzag", "1<-2-3>", 1.5, 1.1, std::nullopt, 20);
    Count("Flat", "1<-2-3>", 1.5, 1.0, 1.6, 5.5);
    Count("Flat", "1<-2-3>", 1.45, 1.0, 1.6, 2.5, 12);  // its point 1 differs
    Count("Impulse", "1<-2-3>", 1.5, 1.1, 1.6, 1.25);   // a variant of the primary
    EXPECT_EQ(PrimaryCountLines(Choose(), SearchMode::Extended, history),
              (std::vector<std::string>{
                  "Основной: Impulse 1<-2-3>  уверенность 54 %  волна 3 идёт вверх  отмена ниже 1.100 или "
                  "выше 1.600  сценарий 55 % (варианты 5)",
                  "Альтернатива 2: Zigzag 1<-2-3>  уверенность 20 %  волна 3 идёт вверх  отмена ниже 1.100",
                  "Альтернатива 3: Flat 1<-2-3>  уверенность 6 %  волна 3 идёт вверх  отмена ниже 1.000 или "
                  "выше 1.600",
                  "Альтернатива 4: Flat 1<-2-3>  уверенность 3 %  волна 3 идёт вверх  отмена ниже 1.000 или "
                  "выше 1.600  отличие: точка 1 2020.01.01 12:00 1.450 (в основном 2020.01.01 10:00 1.500)",
                  "Ниже 1.100: вступает альтернатива 3",
                  "Выше 1.600: вступает альтернатива 2",
              }));

    // A literal run ranks by score: no confidence. Without the Flat nothing survives a low below
    // the primary's.
    counts.resize(2);
    EXPECT_EQ(PrimaryCountLines(Choose(), SearchMode::Literal, history),
              (std::vector<std::string>{
                  "Основной: Impulse 1<-2-3>  волна 3 идёт вверх  отмена ниже 1.100 или выше 1.600",
                  "Альтернатива 2: Zigzag 1<-2-3>  волна 3 идёт вверх  отмена ниже 1.100",
                  "Ниже 1.100: ни одна альтернатива не устоит",
                  "Выше 1.600: вступает альтернатива 2",
              }));
}

TEST_F(PrimaryCountTest, ACountWhoseWavesHaveEndedHasNoLevelsAndNoTakeover) {
    Count("Impulse", "1-2-3", 1.5, std::nullopt, std::nullopt, 40);
    Count("Zigzag", "1-2-3", 1.5, std::nullopt, std::nullopt, 30);
    EXPECT_EQ(PrimaryCountLines(Choose(), SearchMode::Extended, history),
              (std::vector<std::string>{"Основной: Impulse 1-2-3  уверенность 40 %",
                                        "Альтернатива 2: Zigzag 1-2-3  уверенность 30 %"}));
}

}  // namespace
}  // namespace korvane
