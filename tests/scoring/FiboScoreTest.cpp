#include <gtest/gtest.h>

#include <cmath>

#include "scoring/FiboScore.h"
#include "scoring/WaveCandidate.h"

namespace korvane {
namespace {

TEST(ZoneScoreTest, TriangularZones) {
    const std::vector<TFiboZone> zone = {{1, 0.5, 0.618, 0.7}};
    struct Case {
        float ratio;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {0.65f, 60.98, 0.005},  // (1 - 0.032 / 0.082) x 100
        {0.618f, 100, 1e-4},    // at Middle, up to the ratio's 32-bit rounding
        {0.5f, 0, 0},           // at Lower: counted, adds 0
        {0.49999997f, 0, 0},    // just below Lower: nothing
        {0.7000001f, 0, 0},     // just above Upper
        {0.559f, 50, 1e-3},     // halfway up
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ZoneScore(zone, c.ratio), c.expected, c.tolerance) << c.ratio;
    }
    // Exactly at a Middle that a 32-bit float holds: the full weight.
    EXPECT_EQ(ZoneScore({{0.25, 0.5, 0.75, 1}}, 0.75f), 25.0f);
    // Overlapping zones add up, in 32 bits.
    EXPECT_EQ(ZoneScore({{1, 0, 0.5, 1}, {2, 0.25, 0.5, 0.75}, {1, 0.6, 0.7, 0.8}}, 0.5f), 300.0f);
}

TEST(ZoneScoreTest, ExactThirtyTwoBitArithmetic) {
    // The share of 0.65f is formed in 64 bits from the 32-bit ratio: a 32-bit share would give
    // 60.9756126f, the unrounded ratio 0.65 would give 60.9756088f.
    EXPECT_EQ(ZoneScore({{1, 0.5, 0.618, 0.7}}, 0.65f), 60.9756393f);
    // The sum is rounded to 32 bits after every zone, in list order: 100 absorbs a share of
    // about 3e-6 (under half a 32-bit step at 100) each time, while two such shares added
    // first survive the addition of 100.
    const TFiboZone full{1, 0, 0.5, 1};
    const TFiboZone tiny{3e-8, 0, 0.5, 1};
    EXPECT_EQ(ZoneScore({full, tiny, tiny}, 0.5f), 100.0f);
    EXPECT_EQ(ZoneScore({tiny, tiny, full}, 0.5f), std::nextafter(100.0f, 200.0f));
}

TEST(ZoneScoreTest, ZoneWhoseMiddleIsABound) {
    // Middle = Lower: the ratio at Middle scores the full weight instead of 0 / 0.
    EXPECT_EQ(ZoneScore({{1, 0.5, 0.5, 1}}, 0.5f), 100.0f);
    EXPECT_EQ(ZoneScore({{1, 0.5, 0.5, 1}}, 0.75f), 50.0f);
    // Middle = Upper.
    EXPECT_EQ(ZoneScore({{1, 0, 0.5, 0.5}}, 0.5f), 100.0f);
    EXPECT_EQ(ZoneScore({{1, 0, 0.5, 0.5}}, 0.25f), 50.0f);
    // A zone that is a single point.
    EXPECT_EQ(ZoneScore({{1, 0.5, 0.5, 0.5}}, 0.5f), 100.0f);
}

class FiboTableTest : public ::testing::Test {
protected:
    FiboTableTest() {
        for (int i = 1; i <= 5; ++i) {
            for (int j = 1; j <= 5; ++j) {
                state_.LengthRatio[i][j] = -1;
                state_.TimeRatio[i][j] = -1;
            }
            state_.LengthRatio[i][i] = 1;
            state_.TimeRatio[i][i] = 1;
        }
    }
    EvaluationState state_{std::span<const TBar>{}};
    TFibo table_;
};

TEST_F(FiboTableTest, UnmeasuredPairsAndEmptyCellsScoreNothing) {
    table_.Scr[2][1] = {{1, -2, -1, 0}};  // would score -1 fully, but -1 means unmeasured
    table_.Scr[1][2] = {{1, 0, 1, 2}};
    EXPECT_EQ(FiboScore(table_, state_, "ValueFibo"), 0);
    table_.Scr[3][3] = {{2, 0.5, 1, 1.5}};
    EXPECT_EQ(FiboScore(table_, state_, "ValueFibo"), 200);
}

TEST_F(FiboTableTest, KeySelectsTheMatrix) {
    state_.LengthRatio[3][1] = 1.618;
    state_.TimeRatio[3][1] = 1;
    table_.Scr[3][1] = {{1, 1, 1.618, 2}};
    const double byLength = FiboScore(table_, state_, "ValueFibo");
    EXPECT_NEAR(byLength, 100, 1e-4);
    EXPECT_EQ(FiboScore(table_, state_, "ProportionFibo"), byLength);
    EXPECT_EQ(FiboScore(table_, state_, "TimeFibo"), 0);  // ratio 1 sits at Lower
    state_.TimeRatio[3][1] = 1.309;
    EXPECT_NEAR(FiboScore(table_, state_, "TimeFibo"), 50, 1e-3);
}

TEST_F(FiboTableTest, CellsAddUpInSixtyFourBits) {
    // Two diagonal cells: 100 and a share of about 3e-6 that a 32-bit sum would lose.
    const std::vector<TFiboZone> tiny = {{3e-8, 0.5, 1, 1.5}};
    table_.Scr[1][1] = {{1, 0.5, 1, 1.5}};
    table_.Scr[2][2] = tiny;
    const float small = ZoneScore(tiny, 1.0f);
    ASSERT_GT(small, 0);
    EXPECT_EQ(FiboScore(table_, state_, "ValueFibo"), 100.0 + static_cast<double>(small));
    // The 64-bit ratio 0.65 reaches the zones as 0.65f; cell [2, 1] comes before [2, 2].
    state_.LengthRatio[2][1] = 0.65;
    table_.Scr[2][1] = {{1, 0.5, 0.618, 0.7}};
    EXPECT_EQ(FiboScore(table_, state_, "ValueFibo"),
              100.0 + double{60.9756393f} + static_cast<double>(small));
}

TEST_F(FiboTableTest, RatioIsRoundedTo32BitsBeforeTheBounds) {
    // 0.70000001 lies above Upper 0.7 in 64 bits but rounds to the float just below 0.7.
    state_.LengthRatio[2][1] = 0.70000001;
    table_.Scr[2][1] = {{1, 0.5, 0.618, 0.7}};
    const double score = FiboScore(table_, state_, "ValueFibo");
    EXPECT_GT(score, 0);
    EXPECT_LT(score, 1e-3);
}

}  // namespace
}  // namespace korvane
