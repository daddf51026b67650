#include <gtest/gtest.h>

#include "rules/RuleLibrary.h"
#include "search/MemoTable.h"

namespace korvane {
namespace {

class MemoTableTest : public ::testing::Test {
protected:
    MemoTableTest() {
        first.Subwaves[2] = {"b", "1", "Zigzag", "0.5", "Flat"};
        second.Subwaves[2] = first.Subwaves[2];  // another pattern, the same list for wave 2
        other.Subwaves[2] = {"b", "1", "Zigzag"};
    }

    // A count whose wave 2 runs from (start, vStart) to (finish, vFinish).
    static TWaves_5 Count(const TPatternDescription& pattern, int start, int finish, double vStart,
                          double vFinish) {
        TWaves_5 count;
        count.IWave = {0, start, finish, 0, 0, 0};
        count.VWave = {0, vStart, vFinish, 0, 0, 0};
        count.WaveArr = &pattern;
        return count;
    }

    CandidateTree tree;
    TTable table{tree};
    TPatternDescription first;
    TPatternDescription second;
    TPatternDescription other;
};

TEST_F(MemoTableTest, KeyJoinsEveryEntryOfTheListEachFollowedByAComma) {
    EXPECT_EQ(MemoKey({"b", "1", "Zigzag", "0.5", "Flat"}), "b,1,Zigzag,0.5,Flat,");
    EXPECT_EQ(MemoKey({}), "");
}

TEST_F(MemoTableTest, FirstSearchOfAWaveRegistersItsPositionNode) {
    TNode position;
    EXPECT_FALSE(table.Search(Count(first, 10, 20, 1.5, 1.25), 2, &position));
    ASSERT_NE(position.Entry, nullptr);
    const TWave& entry = *position.Entry;
    EXPECT_EQ(entry.s1, "b,1,Zigzag,0.5,Flat,");
    EXPECT_EQ(entry.s2, "");
    EXPECT_EQ(entry.Start, 10);
    EXPECT_EQ(entry.Finish, 20);
    EXPECT_EQ(entry.VStart, 1.5);
    EXPECT_EQ(entry.VFinish, 1.25);
    EXPECT_EQ(entry.Node, &position);
    EXPECT_EQ(table.KeyCount(), 1u);
}

TEST_F(MemoTableTest, ASecondWaveWithTheSameListBarsAndPricesSharesTheChildren) {
    TNode searched;
    ASSERT_FALSE(table.Search(Count(first, 10, 20, 1.5, 1.25), 2, &searched));
    TNode* a = searched.Add(tree, "Zigzag", nullptr);
    TNode* b = searched.Add(tree, "Flat", nullptr);

    TNode again;
    TNode* existing = again.Add(tree, "Earlier", nullptr);
    EXPECT_TRUE(table.Search(Count(second, 10, 20, 1.5, 1.25), 2, &again));
    EXPECT_EQ(again.Child, (std::vector<TNode*>{existing, a, b}));
    EXPECT_EQ(again.Entry, nullptr);
    EXPECT_EQ(table.Hits(), 1);
    EXPECT_EQ(table.KeyCount(), 1u);
}

TEST_F(MemoTableTest, AnyDifferenceInListBarsOrPricesIsSearchedAnew) {
    TNode searched;
    ASSERT_FALSE(table.Search(Count(first, 10, 20, 1.5, 1.25), 2, &searched));
    searched.Add(tree, "Zigzag", nullptr);
    const TWaves_5 differing[] = {
        Count(other, 10, 20, 1.5, 1.25), Count(first, 11, 20, 1.5, 1.25),
        Count(first, 10, 21, 1.5, 1.25), Count(first, 10, 20, 1.5000001, 1.25),
        Count(first, 10, 20, 1.5, 0),
    };
    for (const TWaves_5& count : differing) {
        TNode position;
        EXPECT_FALSE(table.Search(count, 2, &position));
        EXPECT_TRUE(position.Child.empty());
        EXPECT_NE(position.Entry, nullptr);
    }
    EXPECT_EQ(table.Hits(), 0);
    EXPECT_EQ(table.KeyCount(), 2u);
}

}  // namespace
}  // namespace korvane
