// The saved analysis' model: file fingerprints, what changed since, the chosen path as indexes,
// and the frame a saved chart falls back to.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/Errors.h"
#include "run/SavedAnalysis.h"

namespace korvane {
namespace {

TEST(SavedAnalysisTest, Fnv1a64MatchesTheReferenceValues) {
    // The published test vectors of the 64-bit FNV-1a hash.
    EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ULL);
    EXPECT_EQ(Fnv1a64("bar", Fnv1a64("foo")), Fnv1a64("foobar"));
    EXPECT_EQ(ChecksumText(0xaf63dc4c8601ec8cULL), "af63dc4c8601ec8c");
    EXPECT_EQ(ChecksumText(0x1ULL), "0000000000000001");
}

class SavedAnalysisFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("korvane-saved-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return folder_ / name;
    }
    std::filesystem::path folder_;
};

TEST_F(SavedAnalysisFilesTest, AChangedPriceFileIsToldEvenAtTheSameSize) {
    SavedAnalysis saved;
    saved.PriceFile = Write("EURUSD60.csv", "2009.01.02,00:00,1.1,1.2,1.0,1.15,10\n");
    saved.RuleFile = Write("modern75.rls", "rules");
    saved.PriceFingerprint = FingerprintOf(saved.PriceFile);
    saved.RuleFingerprint = FingerprintOf(saved.RuleFile);
    EXPECT_EQ(saved.PriceFingerprint.Size, 37u);
    EXPECT_TRUE(ChangedInputs(saved, FingerprintOf(saved.PriceFile), FingerprintOf(saved.RuleFile)).empty());

    // One digit differs: the size stays, the checksum does not.
    Write("EURUSD60.csv", "2009.01.02,00:00,1.1,1.2,1.0,1.16,10\n");
    const std::vector<InputChange> changes =
        ChangedInputs(saved, FingerprintOf(saved.PriceFile), FingerprintOf(saved.RuleFile));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].RuleLibrary);
    EXPECT_EQ(changes[0].File, saved.PriceFile);
    EXPECT_EQ(changes[0].Then, saved.PriceFingerprint);
    EXPECT_EQ(changes[0].Now.Size, saved.PriceFingerprint.Size);
    EXPECT_NE(changes[0].Now.Checksum, saved.PriceFingerprint.Checksum);

    Write("modern75.rls", "rules, longer");
    const std::vector<InputChange> both =
        ChangedInputs(saved, FingerprintOf(saved.PriceFile), FingerprintOf(saved.RuleFile));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[1].RuleLibrary);
    EXPECT_EQ(both[1].Now.Size, 13u);
}

TEST_F(SavedAnalysisFilesTest, AMissingFileCannotBeFingerprinted) {
    EXPECT_THROW(FingerprintOf(folder_ / "gone.csv"), IoError);
}

// A position node "1" with two counts, the second with waves "1" and "2", wave "2" with two
// counts of its own.
class CountPathTest : public ::testing::Test {
protected:
    CountPathTest() {
        position = tree.NewNode("1", nullptr);
        first = position->Add(tree, "Impulse", nullptr);
        second = position->Add(tree, "Zigzag", nullptr);
        second->Add(tree, "1", nullptr);
        wave2 = second->Add(tree, "2", nullptr);
        wave2->Add(tree, "Flat", nullptr);
        inner = wave2->Add(tree, "Triangle", nullptr);
    }
    CandidateTree tree;
    TNode* position;
    TNode* first;
    TNode* second;
    TNode* wave2;
    TNode* inner;
};

TEST_F(CountPathTest, APathBecomesIndexesAndBack) {
    const std::vector<TNode*> path{second, wave2, inner};
    const std::vector<int> indexes = CountPathIndexes(*position, path);
    EXPECT_EQ(indexes, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(CountPathNodes(*position, indexes), path);
    EXPECT_EQ(CountPathIndexes(*position, {first}), std::vector<int>{0});
    EXPECT_EQ(CountPathNodes(*position, {}), std::vector<TNode*>{});
}

TEST_F(CountPathTest, APathTheTreeDoesNotHoldIsRefused) {
    // A node that is no child of the one before it, and indexes beyond the tree.
    EXPECT_TRUE(CountPathIndexes(*position, {second, inner}).empty());
    EXPECT_TRUE(CountPathIndexes(*position, {wave2}).empty());
    for (const std::vector<int>& indexes :
         {std::vector<int>{2}, std::vector<int>{1, 2}, std::vector<int>{1, 1, 2}, std::vector<int>{0, 0},
          std::vector<int>{-1}}) {
        EXPECT_FALSE(CountPathNodes(*position, indexes)) << ::testing::PrintToString(indexes);
    }
}

TEST(FrameToShowTest, AFrameTheSeriesDoesNotOfferFallsBackToTheFilesOwn) {
    const struct {
        std::string saved;
        std::vector<std::string> available;
        std::string shown;
    } cases[] = {
        {"H1", {"H1"}, "H1"},
        {"H4", {"H1", "H4", "D1"}, "H4"},
        {"H4", {"H1"}, "H1"},        // a frame the file cannot show today
        {"X7", {"H1", "D1"}, "H1"},  // no frame at all
        {"", {"D1"}, "D1"},
        {"H1", {}, "H1"},  // a series too short to tell its frame keeps the saved name
    };
    for (const auto& c : cases) EXPECT_EQ(FrameToShow(c.saved, c.available), c.shown) << c.saved;
}

}  // namespace
}  // namespace korvane
