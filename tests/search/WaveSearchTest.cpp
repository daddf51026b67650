#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "search/SearchTestSupport.h"
#include "search/WaveEnds.h"
#include "search/WaveSearch.h"
#include "swings/SwingPyramid.h"

namespace korvane {
namespace {

using testing::AddPattern;
using testing::DescribeChildren;
using testing::RejectFixedWaves;

const std::vector<std::string> BothPatterns{"w", "1", "Three", "1", "Five"};

// One swing level with points on the even bars (peaks of 100 at 0, 4, 8, ..., troughs of 90),
// the patterns "Three" and "Five" without rules, and a parent count whose wave 1 is the
// stretch under test.
class WaveSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddPattern(library, "Three", 3, 40, {BothPatterns, BothPatterns, BothPatterns});
        AddPattern(library, "Five", 5, 60,
                   {BothPatterns, BothPatterns, BothPatterns, BothPatterns, BothPatterns});
    }

    void Build(int barCount) {
        bars = testing::EvenSwingBars(barCount);
        pyramid = std::make_unique<SwingPyramid>(bars, 0);
        levels = pyramid->BuildSwingPyramid(nullptr);
        state = std::make_unique<EvaluationState>(bars);
        search = std::make_unique<WaveSearch>(*pyramid, library, *state, tree, pointLimit, nullptr);
    }

    // The parent record: wave 1 runs from bar S (price VS) to bar E (price VE), and admits the
    // patterns of `list`.
    TWaves_5* Parent(int S, int E, double VS, double VE,
                     const std::vector<std::string>& list = BothPatterns) {
        parentPattern.NumWave = 5;
        parentPattern.Subwaves[1] = list;
        parent.IWave[0] = S;
        parent.IWave[1] = E;
        parent.VWave[0] = VS;
        parent.VWave[1] = VE;
        parent.WaveArr = &parentPattern;
        return &parent;
    }

    RuleLibrary library;
    std::vector<TBar> bars;
    std::unique_ptr<SwingPyramid> pyramid;
    int levels = 0;
    std::unique_ptr<EvaluationState> state;
    CandidateTree tree;
    PointLimit pointLimit;
    std::unique_ptr<WaveSearch> search;
    TPatternDescription parentPattern;
    TWaves_5 parent;
    TNode position;
};

TEST_F(WaveSearchTest, PyramidOfTheFixtureHasOneLevelOnTheEvenBars) {
    Build(20);
    ASSERT_EQ(levels, 1);
    EXPECT_EQ(pyramid->Points(0).iZigZag, (std::vector<std::int32_t>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
}

// Each variant on a small window: the labels, the points of every record, the order of the
// branches, placements and names, and the end of the call after the first stage that accepts.
TEST_F(WaveSearchTest, CompleteSearchOnSixPointsGivesThreePlacementsThenTheSingleFiveWaveOne) {
    Build(20);
    search->SearchComplete(Parent(0, 10, 100, 90), 1, &position, levels - 1);
    EXPECT_EQ(DescribeChildren(position), (std::vector<std::string>{
                                              "Three 1-2-3 0:100 2:90 4:100 10:90 0:0 0:0",
                                              "Three 1-2-3 0:100 2:90 8:100 10:90 0:0 0:0",
                                              "Three 1-2-3 0:100 6:90 8:100 10:90 0:0 0:0",
                                              "Five 1-2-3-4-5 0:100 2:90 4:100 6:90 8:100 10:90",
                                          }));
}

TEST_F(WaveSearchTest, OpenStartSearchPlacesBackwardsFromTheEndAndEndsWhenNoWindowHasFivePoints) {
    Build(20);
    search->SearchOpenStart(Parent(3, 10, 0, 90), 1, &position, levels - 1);
    EXPECT_EQ(DescribeChildren(position), (std::vector<std::string>{
                                              "Three 1<-2-3 3:0 6:90 8:100 10:90 0:0 0:0",
                                              "Five 3<-4-5 0:0 0:0 3:0 6:90 8:100 10:90",
                                              "Five 2<-3-4-5 0:0 3:0 4:100 6:90 8:100 10:90",
                                          }));
}

TEST_F(WaveSearchTest, OpenStartRecordsTheStretchEndAsTheEndBarOfAThreeWaveCount) {
    Build(20);
    // The stretch ends on bar 11, between the points on bars 10 and 12.
    search->SearchOpenStart(Parent(3, 11, 0, 0), 1, &position, levels - 1);
    ASSERT_FALSE(position.Child.empty());
    EXPECT_EQ(testing::Describe(*position.Child.front()), "Three 1<-2-3 3:0 6:90 8:100 11:90 0:0 0:0");
}

TEST_F(WaveSearchTest, OpenEndSearchOffersTheSmallBranchesToBothPatternsAndTheLargeOnesToFiveWavesOnly) {
    Build(20);
    search->SearchOpenEnd(Parent(0, 9, 100, 0), 1, &position, levels - 1);
    EXPECT_EQ(DescribeChildren(position), (std::vector<std::string>{
                                              "Three 1-2> 0:100 2:90 9:0 0:0 0:0 0:0",
                                              "Five 1-2> 0:100 2:90 9:0 0:0 0:0 0:0",
                                              "Three 1-2> 0:100 6:90 9:0 0:0 0:0 0:0",
                                              "Five 1-2> 0:100 6:90 9:0 0:0 0:0 0:0",
                                              "Three 1-2-3> 0:100 2:90 4:100 9:0 0:0 0:0",
                                              "Five 1-2-3> 0:100 2:90 4:100 9:0 0:0 0:0",
                                              "Three 1-2-3> 0:100 2:90 8:100 9:0 0:0 0:0",
                                              "Five 1-2-3> 0:100 2:90 8:100 9:0 0:0 0:0",
                                              "Three 1-2-3> 0:100 6:90 8:100 9:0 0:0 0:0",
                                              "Five 1-2-3> 0:100 6:90 8:100 9:0 0:0 0:0",
                                              "Five 1-2-3-4> 0:100 2:90 4:100 6:90 9:0 0:0",
                                              "Five 1-2-3-4-5> 0:100 2:90 4:100 6:90 8:100 9:0",
                                          }));
}

TEST_F(WaveSearchTest, OpenEndSearchFindsNothingWhenTheStartBarIsNoSwingPoint) {
    Build(20);
    search->SearchOpenEnd(Parent(1, 9, 0, 0), 1, &position, levels - 1);
    EXPECT_TRUE(position.Child.empty());
}

TEST_F(WaveSearchTest, OpenBothSearchKeepsTheFoundOrderWhenAWindowSelectionEndsTheCall) {
    Build(20);
    // Two window points: every count of the two-point branch, then the three-point branch
    // finds no window. "Five" scores higher than "Three", but nothing is reordered.
    search->SearchOpenBoth(Parent(1, 5, 0, 0), 1, &position, levels - 1);
    EXPECT_EQ(DescribeChildren(position), (std::vector<std::string>{
                                              "Three 1<-2-3> 1:0 2:90 4:100 5:0 0:0 0:0",
                                              "Five 1<-2-3> 1:0 2:90 4:100 5:0 0:0 0:0",
                                              "Five 2<-3-4> 0:0 1:0 2:90 4:100 5:0 0:0",
                                              "Five 3<-4-5> 0:0 0:0 1:0 2:90 4:100 5:0",
                                          }));
    EXPECT_LT(position.Child[0]->Ptr->PatternScore, position.Child[1]->Ptr->PatternScore);
}

TEST_F(WaveSearchTest, OpenBothSearchOrdersItsCountsByScoreWhenTheStagesEnd) {
    Build(20);
    search->SearchOpenBoth(Parent(1, 9, 0, 0), 1, &position, levels - 1);
    const std::vector<std::string> found{
        "Three 1<-2-3> 1:0 2:90 4:100 9:0 0:0 0:0",
        "Five 1<-2-3> 1:0 2:90 4:100 9:0 0:0 0:0",
        "Five 2<-3-4> 0:0 1:0 2:90 4:100 9:0 0:0",
        "Five 3<-4-5> 0:0 0:0 1:0 2:90 4:100 9:0",
        "Three 1<-2-3> 1:0 2:90 8:100 9:0 0:0 0:0",
        "Five 1<-2-3> 1:0 2:90 8:100 9:0 0:0 0:0",
        "Five 2<-3-4> 0:0 1:0 2:90 8:100 9:0 0:0",
        "Five 3<-4-5> 0:0 0:0 1:0 2:90 8:100 9:0",
        // The first chosen point may be a peak: rising counts as well as falling ones.
        "Three 1<-2-3> 1:0 4:100 6:90 9:0 0:0 0:0",
        "Five 1<-2-3> 1:0 4:100 6:90 9:0 0:0 0:0",
        "Five 2<-3-4> 0:0 1:0 4:100 6:90 9:0 0:0",
        "Five 3<-4-5> 0:0 0:0 1:0 4:100 6:90 9:0",
        "Three 1<-2-3> 1:0 6:90 8:100 9:0 0:0 0:0",
        "Five 1<-2-3> 1:0 6:90 8:100 9:0 0:0 0:0",
        "Five 2<-3-4> 0:0 1:0 6:90 8:100 9:0 0:0",
        "Five 3<-4-5> 0:0 0:0 1:0 6:90 8:100 9:0",
        "Five 1<-2-3-4> 1:0 2:90 4:100 6:90 9:0 0:0",
        "Five 2<-3-4-5> 0:0 1:0 2:90 4:100 6:90 9:0",
        "Five 1<-2-3-4> 1:0 4:100 6:90 8:100 9:0 0:0",
        "Five 2<-3-4-5> 0:0 1:0 4:100 6:90 8:100 9:0",
        "Five 1<-2-3-4-5> 1:0 2:90 4:100 6:90 8:100 9:0",
    };
    const std::vector<std::string> ordered = DescribeChildren(position);
    ASSERT_EQ(ordered.size(), found.size());
    EXPECT_TRUE(std::is_permutation(ordered.begin(), ordered.end(), found.begin()));
    // Highest score first; counts of equal score in the order they were found.
    std::map<std::string, std::size_t> foundAt;
    for (std::size_t i = 0; i < found.size(); ++i) foundAt[found[i]] = i;
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        const double left = position.Child[i]->Ptr->PatternScore;
        const double right = position.Child[i + 1]->Ptr->PatternScore;
        EXPECT_GE(left, right) << i;
        if (left == right) {
            EXPECT_LT(foundAt[ordered[i]], foundAt[ordered[i + 1]]) << i;
        }
    }
    EXPECT_NE(ordered, found);
}

TEST_F(WaveSearchTest, BranchesAreSwitchedOffByWindowsLongerThanTheirLimits) {
    Build(24);
    // Ten window points: over M for three waves, within M + 2 for five waves.
    pointLimit.Set(8);
    search->SearchComplete(Parent(0, 18, 100, 90), 1, &position, levels - 1);
    ASSERT_FALSE(position.Child.empty());
    for (const TNode* child : position.Child) EXPECT_EQ(child->Ptr->Formula, "1-2-3-4-5");

    TNode widePosition;
    pointLimit.Set(10);
    search->SearchComplete(Parent(0, 18, 100, 90), 1, &widePosition, levels - 1);
    EXPECT_EQ(widePosition.Child.front()->Ptr->Formula, "1-2-3");

    TNode narrowPosition;
    pointLimit.Set(7);
    search->SearchComplete(Parent(0, 18, 100, 90), 1, &narrowPosition, levels - 1);
    EXPECT_TRUE(narrowPosition.Child.empty());
}

TEST_F(WaveSearchTest, StagesWidenEachBranchByItsStepUntilASelectionFails) {
    for (const char* name : {"Never3", "Never5"}) {
        TPatternDescription& pattern = AddPattern(library, name, name[5] - '0', 10, {});
        for (int wave = 1; wave <= 4; ++wave) RejectFixedWaves(library, pattern, wave, wave + 1);
    }
    const std::vector<std::string> never{"w", "1", "Never3", "1", "Never5"};
    enum class Variant { Complete, OpenStart, OpenEnd, OpenBoth };
    struct Case {
        const char* what;
        Variant variant;
        int S, E;
        double VS, VE;
        int M;
        std::int64_t scored;
    };
    const Case cases[] = {
        // 8 points: stages ask for 4/6, 6/8, 8/10 points; 6 and 5 placements.
        {"complete", Variant::Complete, 0, 14, 100, 90, 16, 3 * 6 + 2 * 5},
        {"complete, three waves over the limit", Variant::Complete, 0, 14, 100, 90, 6, 2 * 5},
        // 6 points: stages ask for 3/4/5, then 5/6/7; 3, 4 and 1 placements.
        {"open start", Variant::OpenStart, 3, 14, 0, 90, 16, 2 * (3 * 2 + 4) + 1},
        {"open start, only five visible waves within the limit", Variant::OpenStart, 3, 14, 0, 90, 5, 1},
        // 5 points: stages ask for 2/3/4/5, then 4/5/5/6; 2, 3, 1 and 1 placements.
        {"open end", Variant::OpenEnd, 0, 9, 100, 0, 16, 2 * (2 * 2 + 3 * 2 + 1) + 1},
        {"open end, the small branches over the limit", Variant::OpenEnd, 0, 9, 100, 0, 5, 2 + 1},
        // 4 points: stages ask for 2/3/4, then 4/4/6; 4, 2 and 1 placements (the first chosen
        // point on either kind of point).
        {"open both", Variant::OpenBoth, 1, 9, 0, 0, 16, 2 * (4 * 4 + 2 * 2) + 1},
        {"open both, two inner points over the limit", Variant::OpenBoth, 1, 9, 0, 0, 3, 2 * (2 * 2) + 1},
    };
    Build(20);
    for (const Case& c : cases) {
        CandidateTree caseTree;
        WaveSearch caseSearch(*pyramid, library, *state, caseTree, pointLimit, nullptr);
        pointLimit.Set(c.M);
        TNode casePosition;
        TWaves_5* W = Parent(c.S, c.E, c.VS, c.VE, never);
        switch (c.variant) {
            case Variant::Complete:
                caseSearch.SearchComplete(W, 1, &casePosition, levels - 1);
                break;
            case Variant::OpenStart:
                caseSearch.SearchOpenStart(W, 1, &casePosition, levels - 1);
                break;
            case Variant::OpenEnd:
                caseSearch.SearchOpenEnd(W, 1, &casePosition, levels - 1);
                break;
            case Variant::OpenBoth:
                caseSearch.SearchOpenBoth(W, 1, &casePosition, levels - 1);
                break;
        }
        EXPECT_TRUE(casePosition.Child.empty()) << c.what;
        EXPECT_EQ(caseSearch.Stats().CandidatesScored, c.scored) << c.what;
    }
}

TEST_F(WaveSearchTest, NamesWithoutAPatternAreSkipped) {
    Build(20);
    search->SearchComplete(Parent(0, 6, 100, 90, {"w", "1", "Missing", "1", "Three"}), 1, &position,
                           levels - 1);
    EXPECT_EQ(DescribeChildren(position),
              (std::vector<std::string>{"Three 1-2-3 0:100 2:90 4:100 6:90 0:0 0:0"}));
}

TEST_F(WaveSearchTest, ARepeatedWaveSharesTheNodesOfItsFirstSearch) {
    Build(20);
    search->SearchOpenEnd(Parent(0, 9, 100, 0), 1, &position, levels - 1);
    // "Three 1-2>" and "Five 1-2>" on the same points have the same wave 1 (bars 0 to 6) under
    // the same admissible list: the second one is a memo hit.
    const TNode& three = *position.Child[2];
    const TNode& five = *position.Child[3];
    ASSERT_EQ(testing::Describe(three), "Three 1-2> 0:100 6:90 9:0 0:0 0:0 0:0");
    ASSERT_EQ(testing::Describe(five), "Five 1-2> 0:100 6:90 9:0 0:0 0:0 0:0");
    const TNode& searched = *three.Child[0];
    const TNode& shared = *five.Child[0];
    ASSERT_FALSE(searched.Child.empty());
    EXPECT_EQ(shared.Child, searched.Child);
    EXPECT_NE(searched.Entry, nullptr);
    EXPECT_EQ(shared.Entry, nullptr);
    EXPECT_GT(search->Stats().MemoHits, 0);
}

TEST_F(WaveSearchTest, ThePointLimitIsReadAtTheStartOfEveryCall) {
    Build(24);
    pointLimit.Set(8);
    search->SearchComplete(Parent(0, 18, 100, 90), 1, &position, levels - 1);
    pointLimit.Select("");  // the empty entry of the drop-down: the default of 16
    TNode again;
    search->SearchComplete(Parent(0, 18, 100, 90), 1, &again, levels - 1);
    EXPECT_EQ(position.Child.front()->Ptr->Formula, "1-2-3-4-5");
    EXPECT_EQ(again.Child.front()->Ptr->Formula, "1-2-3");
}

// The extended top level on a walk with many levels: it keeps every count the literal one finds
// but those with a wave that ends short of its extreme, builds each count once, and open at both
// ends finds more in the stages after the first that accepted.
TEST_F(WaveSearchTest, ExtendedTopLevelGoesOnPastTheFirstAcceptingStageAndBuildsEachCountOnce) {
    bars = testing::MinuteRandomWalk(7, 600);
    pyramid = std::make_unique<SwingPyramid>(bars, 0);
    levels = pyramid->BuildSwingPyramid(nullptr);
    state = std::make_unique<EvaluationState>(bars);
    const auto topCounts = [&](SearchMode mode, bool waveStart) {
        CandidateTree modeTree;
        WaveSearch modeSearch(*pyramid, library, *state, modeTree, pointLimit, nullptr, mode);
        TNode top;
        std::set<std::string> shortEnded;
        if (waveStart) {
            // From the lowest bar of the first half, a trough on every level.
            const auto lowest = std::min_element(bars.begin(), bars.begin() + 300,
                                                 [](const TBar& a, const TBar& b) { return a.Low < b.Low; });
            const auto start = static_cast<int>(lowest - bars.begin());
            modeSearch.SearchWaveStart(Parent(start, 599, lowest->Low, 0), 1, &top, levels - 1);
        } else {
            modeSearch.SearchOpenBoth(Parent(0, 599, 0, 0), 1, &top, levels - 1);
        }
        const std::vector<std::string> described = DescribeChildren(top);
        for (std::size_t i = 0; i < top.Child.size(); ++i)
            if (CountWaveEnds(*top.Child[i], state->Extremes, WaveEnd::Short) > 0)
                shortEnded.insert(described[i]);
        return std::make_pair(described, shortEnded);
    };
    bool anyShort = false;  // the literal search found a count that the extended one rejects
    for (const bool waveStart : {false, true}) {
        const auto [literal, literalShort] = topCounts(SearchMode::Literal, waveStart);
        const auto [extended, extendedShort] = topCounts(SearchMode::Extended, waveStart);
        ASSERT_FALSE(literal.empty()) << waveStart;
        anyShort = anyShort || !literalShort.empty();
        EXPECT_TRUE(extendedShort.empty()) << waveStart;
        const std::set<std::string> distinct(extended.begin(), extended.end());
        EXPECT_EQ(distinct.size(), extended.size()) << waveStart;
        for (const std::string& count : literal)
            EXPECT_TRUE(distinct.count(count) || literalShort.count(count)) << count;
        if (!waveStart) {
            EXPECT_GT(extended.size(), std::set<std::string>(literal.begin(), literal.end()).size());
        }
    }
    EXPECT_TRUE(anyShort);
}

}  // namespace
}  // namespace korvane
