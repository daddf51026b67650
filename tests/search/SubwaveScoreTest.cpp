#include <gtest/gtest.h>

#include <cmath>

#include "rules/RuleLibrary.h"
#include "search/SubwaveScore.h"

namespace korvane {
namespace {

// A candidate node whose waves 1 and 2 list the patterns "A", "B" and "C" with weights.
class SubwaveScoreTest : public ::testing::Test {
protected:
    SubwaveScoreTest() {
        pattern.NumWave = 3;
        pattern.Subwaves[1] = {"1", "1", "A", "0.5", "B", "x", "C"};
        pattern.Subwaves[2] = {"2", "2", "B"};
        pattern.Subwaves[3] = {"3", "1", "A"};
        parent.WaveArr = &pattern;
        parent.PatternScore = 10;
        candidate = tree.NewNode("Parent", &parent);
    }

    // A subwave count of `name` with the given probability and score under position `wave`.
    TNode* AddChild(TNode* position, const std::string& name, double probability, double score) {
        TWaves_5& record = records.emplace_back();
        record.PatternProbability = probability;
        record.PatternScore = score;
        return position->Add(tree, name, &record);
    }

    CandidateTree tree;
    TPatternDescription pattern;
    TWaves_5 parent;
    std::deque<TWaves_5> records;
    TNode* candidate = nullptr;
};

TEST_F(SubwaveScoreTest, ScoreWeighsProbabilityAndScoreOfTheSubwave) {
    TWaves_5 subwave;
    subwave.PatternProbability = 60;
    subwave.PatternScore = 10;
    EXPECT_DOUBLE_EQ(SubwaveScore(0.5, subwave), 0.07 * 0.5 * 60 + 0.4 * 10);
    EXPECT_DOUBLE_EQ(SubwaveScore(0, subwave), 4);
}

TEST_F(SubwaveScoreTest, OrdersEachWaveBestFirstAndAddsTheMeanOfTheBestScores) {
    TNode* wave1 = candidate->Add(tree, "1", nullptr);
    TNode* low = AddChild(wave1, "B", 40, 5);       // 0.07 * 0.5 * 40 + 0.4 * 5 = 3.4
    TNode* high = AddChild(wave1, "A", 40, 5);      // 0.07 * 1 * 40 + 0.4 * 5 = 4.8
    TNode* noWeight = AddChild(wave1, "C", 90, 1);  // weight "x" counts as 0: 0.4
    TNode* wave2 = candidate->Add(tree, "2", nullptr);
    TNode* only = AddChild(wave2, "B", 50, 0);  // 0.07 * 2 * 50 = 7
    candidate->Add(tree, "3", nullptr);         // no counts: not part of the mean

    ScoreSubwaves(*candidate);
    EXPECT_EQ(wave1->Child, (std::vector<TNode*>{high, low, noWeight}));
    EXPECT_EQ(wave2->Child, (std::vector<TNode*>{only}));
    EXPECT_NEAR(parent.PatternScore, 10 + (4.8 + 7) / 2, 1e-12);
}

TEST_F(SubwaveScoreTest, ScoresThatPrintAlikeKeepTheirOrder) {
    TNode* wave3 = candidate->Add(tree, "3", nullptr);
    // With a probability of 0 the score is 0.4 * PatternScore: 0.4 and the next double above
    // it differ only beyond the 15th digit, so the larger one stays second.
    TNode* first = AddChild(wave3, "A", 0, 1);
    TNode* second = AddChild(wave3, "A", 0, std::nextafter(1.0, 2.0));
    TNode* third = AddChild(wave3, "A", 0, 1.0000000001);
    ASSERT_LT(SubwaveScore(1, *first->Ptr), SubwaveScore(1, *second->Ptr));

    ScoreSubwaves(*candidate);
    EXPECT_EQ(wave3->Child, (std::vector<TNode*>{third, first, second}));
    // The bonus is the best child's score itself, not its printed form.
    EXPECT_EQ(parent.PatternScore, 10 + SubwaveScore(1, *third->Ptr));
}

TEST_F(SubwaveScoreTest, ACandidateWithoutSubwaveCountsKeepsItsScore) {
    candidate->Add(tree, "1", nullptr);
    candidate->Add(tree, "2", nullptr);
    ScoreSubwaves(*candidate);
    EXPECT_EQ(parent.PatternScore, 10);
}

TEST(OrderDescendingTest, ExchangesOnlyStrictlySmallerLeftKeys) {
    std::vector<std::pair<int, char>> items{{1, 'a'}, {3, 'b'}, {1, 'c'}, {3, 'd'}, {2, 'e'}};
    OrderDescending(items, [](const auto& item) { return item.first; });
    EXPECT_EQ(items, (std::vector<std::pair<int, char>>{{3, 'b'}, {3, 'd'}, {2, 'e'}, {1, 'a'}, {1, 'c'}}));
}

}  // namespace
}  // namespace korvane
