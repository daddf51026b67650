/*
 * Checks the walk that turns a tree of counts into the ordered list to export. The tree alternates
 * between count nodes, which carry a record, and wave nodes, whose Select says which of their
 * counts is followed. ChooseCountPath and ClearCountPath write and reset those choices, and
 * CollectExportPath reads them. The fixture's tree gives a different list and depth for each
 * choice at wave 1, so the tests can see which way the walk went.
 */
#include <gtest/gtest.h>

#include <deque>

#include "results/ExportPath.h"

namespace korvane {
namespace {

// A top count with waves 1 and 2; wave 1 has the counts "A1" and "A2", wave 2 the count "B1";
// "A2" has a wave 1 with the count "C1".
class ExportPathTest : public ::testing::Test {
protected:
    ExportPathTest() {
        top = Count(root, "Top");
        wave1 = top->Add(tree, "1", nullptr);
        a1 = Count(wave1, "A1");
        a2 = Count(wave1, "A2");
        a2->Add(tree, "1", nullptr);
        c1 = Count(a2->Child[0], "C1");
        c1->Add(tree, "1", nullptr);  // a wave without counts
        TNode* wave2 = top->Add(tree, "2", nullptr);
        b1 = Count(wave2, "B1");
        b1->Add(tree, "1", nullptr);
        a1->Add(tree, "1", nullptr);
    }

    TNode* Count(TNode* parent, const std::string& name) {
        // A deque leaves its existing elements in place when it grows at the end, so the record
        // pointers handed to the tree stay valid. A vector could move them.
        TWaves_5& record = records.emplace_back();
        record.s = name;
        return parent->Add(tree, name, &record);
    }

    static std::vector<std::string> Names(const ExportCollection& collection) {
        std::vector<std::string> names;
        // The fixture sets no Level, so the number after "@" is what the collection wrote into the
        // record. Every node listed must carry a record, as Ptr is followed without a check.
        for (const TNode* node : collection.ExportList)
            names.push_back(node->Text + "@" + std::to_string(node->Ptr->Level));
        return names;
    }

    CandidateTree tree;
    std::deque<TWaves_5> records;
    TNode rootNode;
    TNode* root = &rootNode;
    TNode *top, *wave1, *a1, *a2, *c1, *b1;
};

TEST_F(ExportPathTest, CollectsTheChosenCountOfEveryWaveDepthFirst) {
    ExportCollection collection;
    CollectExportPath(top, 1, ExportDepthLimit{true, 0}, collection);
    // Select is still 0 everywhere, so wave 1 yields its first count. A1's own wave has no counts
    // and adds nothing.
    EXPECT_EQ(Names(collection), (std::vector<std::string>{"Top@1", "A1@2", "B1@2"}));
    EXPECT_EQ(collection.MaxDepth, 2);

    // Select is a zero-based index: 1 picks A2, whose wave leads one depth further to C1.
    wave1->Select = 1;
    ExportCollection chosen;
    CollectExportPath(top, 1, ExportDepthLimit{true, 0}, chosen);
    EXPECT_EQ(Names(chosen), (std::vector<std::string>{"Top@1", "A2@2", "C1@3", "B1@2"}));
    EXPECT_EQ(chosen.MaxDepth, 3);
}

TEST_F(ExportPathTest, StopsBelowTheDepthLimitUnlessUnlimited) {
    wave1->Select = 1;
    // A limit of 2 keeps A2 and B1 but cuts C1, which lies at depth 3.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {1, {"Top@1"}},
        {2, {"Top@1", "A2@2", "B1@2"}},
        {9, {"Top@1", "A2@2", "C1@3", "B1@2"}},
    };
    for (const auto& [limit, expected] : cases) {
        ExportCollection collection;
        CollectExportPath(top, 1, ExportDepthLimit{false, limit}, collection);
        EXPECT_EQ(Names(collection), expected) << limit;
        // The chosen path is three counts deep, so a limit of 9 still reports 3: the depth
        // reached, not the depth allowed.
        EXPECT_EQ(collection.MaxDepth, std::min(limit, 3)) << limit;
    }
}

TEST_F(ExportPathTest, APositionNodeCollectsItsChosenCountAtTheSameDepth) {
    wave1->Select = 1;
    ExportCollection collection;
    CollectExportPath(wave1, 4, ExportDepthLimit{true, 0}, collection);
    // Only counts use up a depth. The walk starts at a wave with depth 4, so A2 itself gets 4 and
    // C1 below it 5.
    EXPECT_EQ(Names(collection), (std::vector<std::string>{"A2@4", "C1@5"}));
}

TEST_F(ExportPathTest, AChosenPathSelectsTheCountsItPassesAndTheExportFollowsIt) {
    TNode* a2wave1 = a2->Child[0];
    struct Case {
        const char* what;
        std::vector<TNode*> path;
        std::vector<std::string> exported;
    };
    const Case cases[] = {
        {"the top count", {top}, {"Top@1", "A1@2", "B1@2"}},
        {"the second count of wave 1", {top, wave1, a2}, {"Top@1", "A2@2", "C1@3", "B1@2"}},
        {"a count two waves down", {top, wave1, a2, a2wave1, c1}, {"Top@1", "A2@2", "C1@3", "B1@2"}},
        {"a wave: its first count", {top, wave1}, {"Top@1", "A1@2", "B1@2"}},
        {"nothing", {}, {"Top@1", "A1@2", "B1@2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier choice, given up for this one.
        const std::vector<TNode*> earlier{top, wave1, a2};
        ChooseCountPath(earlier);
        // Clearing has to come before the new choice, or it would wipe what that choice set on
        // wave 1. It also matters for the empty path, which writes nothing: with Select left at 1
        // the export would list A2 instead of A1.
        ClearCountPath(earlier);
        ChooseCountPath(c.path);
        ExportCollection collection;
        CollectExportPath(top, 1, ExportDepthLimit{true, 0}, collection);
        EXPECT_EQ(Names(collection), c.exported);
    }
}

TEST_F(ExportPathTest, ClearingAPathForgetsOnlyItsOwnChoices) {
    const std::vector<TNode*> first{top, wave1, a2, a2->Child[0], c1};
    ChooseCountPath(first);
    EXPECT_EQ(wave1->Select, 1);
    // This node lies under B1, off the path being cleared, so its value must survive.
    b1->Child[0]->Select = 3;  // a choice on another path
    ClearCountPath(first);
    for (const TNode* node : first) EXPECT_EQ(node->Select, 0) << node->Text;
    EXPECT_EQ(b1->Child[0]->Select, 3);
}

}  // namespace
}  // namespace korvane
