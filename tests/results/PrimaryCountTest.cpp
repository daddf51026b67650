/*
 * Checks how a ranked list of counts is cut down to a primary and at most three alternates, and
 * how the choice is told in lines. The order of the Count calls is the ranking, starting at 1. The
 * choice asks a callback for the prices that break a count; the fixture answers from a map keyed
 * by the count's record. From those prices follow the alternates that take over below and above
 * the primary's levels, which PrimaryCountLines then tells.
 */
#include <gtest/gtest.h>

#include <map>

#include "results/PrimaryCount.h"
#include "rules/RuleLibrary.h"

namespace korvane {
namespace {

// Counts of a run in its order, each with the prices that break it (none when neither is given)
// and its confidence.
class PrimaryCountTest : public ::testing::Test {
protected:
    PrimaryCountTest() {
        waves.NumWave = 5;
        for (int k = 1; k <= 5; ++k) waves.Subwaves[k] = {std::string(1, static_cast<char>('0' + k))};
    }

    TNode* Count(const std::string& pattern, const std::string& formula, double point1,
                 std::optional<double> below, std::optional<double> above, double confidence = 0) {
        TWaves_5 record;
        record.s = pattern;
        record.Formula = formula;
        record.IWave = {0, 10, 20, 30, 0, 0};
        record.VWave = {0, point1, 1.2, 0, 0, 0};
        record.WaveArr = &waves;
        record.Confidence = confidence;
        // The map must be keyed by the address that Keep returns, since that is the record the
        // node carries. The local one is gone when the method returns.
        TWaves_5* kept = tree.Keep(std::move(record));
        // No value at all means nothing breaks the count. A value with one side empty means that
        // only the other side can break it.
        breaks[kept] = below || above ? std::optional(TInvalidation{3, below, above}) : std::nullopt;
        TNode* node = tree.NewNode(pattern, kept);
        counts.push_back(node);
        return node;
    }

    PrimaryAndAlternates Choose() {
        // Asking for the levels of a record that was not entered by Count throws, so a mistaken
        // lookup cannot pass as a count without levels.
        return ChoosePrimaryAndAlternates(counts, [&](const TWaves_5& w) { return breaks.at(&w); });
    }

    TPatternDescription waves;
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
    ASSERT_EQ(chosen.Alternates.size(), 3U);
    // The repeated story at rank 2 is left out but keeps its number, so the alternates are 3, 4
    // and 5. The Flat at rank 6 would be the fourth.
    EXPECT_EQ(chosen.Alternates[0].Rank, 3);
    EXPECT_EQ(chosen.Alternates[1].Rank, 4);
    EXPECT_EQ(chosen.Alternates[2].Rank, 5);
}

TEST_F(PrimaryCountTest, TheFirstAlternateThatSurvivesThePrimarysBreakTakesOver) {
    Count("Impulse", "1<-2-3>", 1.5, 1.1, 1.6);
    Count("Zigzag", "1<-2-3>", 1.5, 1.1, std::nullopt);  // breaks at the same low: no use below
    Count("Flat", "1<-2-3>", 1.5, 1.0, 1.6);             // survives a low of 1.1, not a high of 1.6
    Count("Triangle", "1<-2-3>", 1.5, 1.0, 1.7);
    const PrimaryAndAlternates chosen = Choose();
    ASSERT_TRUE(chosen.TakesOverBelow);
    // TakesOverBelow is an index into Alternates, not a rank. At a low of 1.1 the Zigzag breaks
    // together with the primary, while the Flat holds down to 1.0, so rank 3 takes over.
    EXPECT_EQ(chosen.Alternates[*chosen.TakesOverBelow].Rank, 3);
    ASSERT_TRUE(chosen.TakesOverAbove);
    // The Triangle would also survive 1.6, as it breaks only at 1.7, but the Zigzag ranks before
    // it.
    EXPECT_EQ(chosen.Alternates[*chosen.TakesOverAbove].Rank, 2);  // nothing breaks it above

    counts.resize(2);
    const PrimaryAndAlternates two = Choose();
    // Only the Zigzag is left beside the primary, and both break at 1.1, so there is nobody to
    // take over below.
    EXPECT_FALSE(two.TakesOverBelow);
}

TEST_F(PrimaryCountTest, NoCountsNoPrimary) {
    const PrimaryAndAlternates chosen = Choose();
    EXPECT_FALSE(chosen.Primary);
    EXPECT_TRUE(chosen.Alternates.empty());
    // Without a primary the lines are empty too, with no placeholder for the missing count.
    EXPECT_TRUE(PrimaryCountLines(chosen, SearchMode::Extended).empty());
}

TEST_F(PrimaryCountTest, LinesTellEachCountWhatBreaksItAndWhoTakesOver) {
    Count("Impulse", "1<-2-3>", 1.5, 1.1, 1.6, 53.875);
    Count("Zigzag", "1<-2-3>", 1.5, 1.1, std::nullopt, 20);
    Count("Flat", "1<-2-3>", 1.5, 1.0, 1.6, 5.5);
    // Confidence is told as a whole percentage: 53.875 becomes 54 and 5.5 becomes 6. A level of
    // 1.0 is written as "1". Alternates are numbered by rank, in their own lines and in the
    // takeover lines.
    EXPECT_EQ(PrimaryCountLines(Choose(), SearchMode::Extended),
              (std::vector<std::string>{
                  "Основной: Impulse 1<-2-3>  уверенность 54 %  волна 3 идёт  отмена ниже 1.1 или выше 1.6",
                  "Альтернатива 2: Zigzag 1<-2-3>  уверенность 20 %  волна 3 идёт  отмена ниже 1.1",
                  "Альтернатива 3: Flat 1<-2-3>  уверенность 6 %  волна 3 идёт  отмена ниже 1 или выше 1.6",
                  "Ниже 1.1: вступает альтернатива 3",
                  "Выше 1.6: вступает альтернатива 2",
              }));

    // A literal run ranks by score: no confidence. Without the Flat nothing survives a low below
    // the primary's.
    counts.resize(2);
    // When no alternate survives, the line for that side is still written and says so.
    EXPECT_EQ(PrimaryCountLines(Choose(), SearchMode::Literal),
              (std::vector<std::string>{
                  "Основной: Impulse 1<-2-3>  волна 3 идёт  отмена ниже 1.1 или выше 1.6",
                  "Альтернатива 2: Zigzag 1<-2-3>  волна 3 идёт  отмена ниже 1.1",
                  "Ниже 1.1: ни одна альтернатива не устоит",
                  "Выше 1.6: вступает альтернатива 2",
              }));
}

TEST_F(PrimaryCountTest, ACountWhoseWavesHaveEndedHasNoLevelsAndNoTakeover) {
    Count("Impulse", "1-2-3", 1.5, std::nullopt, std::nullopt, 40);
    Count("Zigzag", "1-2-3", 1.5, std::nullopt, std::nullopt, 30);
    // Neither count has levels, so there is no price at which one could replace the other and the
    // takeover lines are missing altogether. The Zigzag is still an alternate because its pattern
    // differs.
    EXPECT_EQ(PrimaryCountLines(Choose(), SearchMode::Extended),
              (std::vector<std::string>{"Основной: Impulse 1-2-3  уверенность 40 %",
                                        "Альтернатива 2: Zigzag 1-2-3  уверенность 30 %"}));
}

}  // namespace
}  // namespace korvane
