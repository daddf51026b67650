/*
 * Checks the memo table that spares the search a second pass over a wave it has already searched.
 * A lookup takes a count, a wave number and a position node: a miss registers the node, and a
 * later wave with the same subwave list, end bars and end prices is a hit that receives the
 * registered node's children. The fixture tests pin down the key, the registration, the sharing
 * and the misses one at a time. The last test runs random lookups through the table and a literal
 * reference in step and compares them after each one.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "rules/RuleLibrary.h"
#include "search/LiteralMemoTable.h"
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
        // Wave k runs from point k - 1 to point k, so wave 2 takes its bars and prices from
        // elements 1 and 2.
        count.IWave = {0, start, finish, 0, 0, 0};
        count.VWave = {0, vStart, vFinish, 0, 0, 0};
        // Only the address is kept, so the pattern must outlive the count; the fixture's members
        // do.
        count.WaveArr = &pattern;
        return count;
    }

    // Must stay declared before the table, whose initializer takes it.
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
    // A hit appends the shared children after those already there, in their registered order.
    EXPECT_EQ(again.Child, (std::vector<TNode*>{existing, a, b}));
    EXPECT_EQ(again.Entry, nullptr);
    EXPECT_EQ(table.Hits(), 1);
    EXPECT_EQ(table.KeyCount(), 1u);
}

TEST_F(MemoTableTest, AnyDifferenceInListBarsOrPricesIsSearchedAnew) {
    TNode searched;
    ASSERT_FALSE(table.Search(Count(first, 10, 20, 1.5, 1.25), 2, &searched));
    searched.Add(tree, "Zigzag", nullptr);
    // The first differs in its list, the next two in one bar each, the last two in one price each.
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
    // The four counts built on the first pattern fall under the key already present; only the
    // shorter list adds one.
    EXPECT_EQ(table.KeyCount(), 2u);
}

// The hashed table answers every lookup as the literal scans do: the same results, the same
// children shared, the same nodes registered.
TEST(MemoTableDifferentialTest, AgreesWithTheLiteralScansOnRandomWaves) {
    // The fixed seed and plain remainders, instead of library distributions, give the same
    // sequence with every standard library.
    std::mt19937 random(20240506);
    // Patterns whose lists for a wave are equal, differ, or are empty.
    std::deque<TPatternDescription> patterns(4);
    for (int k = 1; k <= 5; ++k) {
        patterns[0].Subwaves[k] = {"1", "1", "Zigzag", "0.5", "Flat"};
        patterns[1].Subwaves[k] = {"1", "1", "Zigzag", "0.5", "Flat"};
        patterns[2].Subwaves[k] = {"1", "1", "Zigzag"};
    }
    // Zero and -0.0 compare equal but differ in their bits, while the last value is the next
    // double above 1.5, so hashing and equality must agree on both cases.
    const double prices[] = {0, 1.25, 1.5, -0.0, 1.5000000000000002};
    CandidateTree tree;
    std::vector<TNode*> pool;  // candidate nodes that registered positions receive
    for (int i = 0; i < 8; ++i) pool.push_back(tree.NewNode("C" + std::to_string(i), nullptr));

    for (int round = 0; round < 20; ++round) {
        TTable hashed(tree);
        testing::LiteralMemoTable literal;
        // A deque keeps its elements in place as it grows, which matters because registered
        // entries point to their nodes.
        std::deque<TNode> hashedNodes;
        std::deque<TNode> literalNodes;
        for (int step = 0; step < 400; ++step) {
            TWaves_5 wave;
            wave.WaveArr = &patterns[random() % patterns.size()];
            for (std::size_t k = 0; k < 6; ++k) {
                wave.IWave[k] = static_cast<std::int32_t>(random() % 4);
                wave.VWave[k] = prices[random() % std::size(prices)];
            }
            const int j = 1 + static_cast<int>(random() % 5);
            TNode& a = hashedNodes.emplace_back();
            TNode& b = literalNodes.emplace_back();
            const bool hit = hashed.Search(wave, j, &a);
            ASSERT_EQ(hit, literal.Search(wave, j, &b)) << round << " " << step;
            // Pointers can be compared because both sides receive the same pool nodes.
            ASSERT_EQ(a.Child, b.Child) << round << " " << step;
            ASSERT_EQ(a.Entry == nullptr, b.Entry == nullptr) << round << " " << step;
            if (!hit) {
                // The search into a registered node finds some counts.
                const std::size_t found = random() % 3;
                for (std::size_t i = 0; i < found; ++i) {
                    TNode* child = pool[random() % pool.size()];
                    a.Child.push_back(child);
                    b.Child.push_back(child);
                }
            }
        }
        EXPECT_EQ(hashed.KeyCount(), literal.List.size());
        EXPECT_GT(hashed.Hits(), 50);  // the inputs repeat often enough to test the sharing
    }
}

}  // namespace
}  // namespace korvane
