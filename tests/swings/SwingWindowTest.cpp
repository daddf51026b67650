/*
 * Builds small price series and checks how points are looked up in a SwingPyramid and how a window
 * of them is chosen between two bars. MakeLineBars turns a list of prices into bars, the pyramid
 * is built from those bars, and only then are its levels queried. The lookup test pins the index
 * arithmetic on one level. The window tests share a four-level fixture and compare
 * SelectSwingWindow's output with the points and prices of the level it picked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "swings/SwingWindow.h"

namespace korvane {
namespace {

// Each price fills all four price fields, so a bar has no range of its own and turns come only
// from the sequence. A price's position in the list is its bar number.
std::vector<TBar> MakeLineBars(const std::vector<double>& prices) {
    std::vector<TBar> bars;
    for (double price : prices) bars.push_back(TBar{0, price, price, price, price});
    return bars;
}

TEST(FindSwingIndexTest, FindsThePointOnOrBesideABar) {
    // One level with points at bars 3, 8 and 15 (the rise to bar 3 starts on bar 1, held by
    // no level).
    const std::vector<TBar> bars =
        MakeLineBars({2, 1, 3, 10, 9, 8, 7, 6, 2, 3.5, 5, 6, 7, 8, 9, 12, 10, 9.5, 9.2});
    SwingPyramid pyramid(bars, 0);
    ASSERT_EQ(pyramid.BuildSwingPyramid(nullptr), 1);
    ASSERT_EQ(pyramid.Points(0).iZigZag, (std::vector<std::int32_t>{3, 8, 15}));

    // The expected values are positions in iZigZag, not bar numbers; -1 means no point lies on
    // that side.
    struct Case {
        std::int32_t bar;
        std::int32_t firstAtOrAfter;
        std::int32_t lastAtOrBefore;
    };
    // Bar 9 lies between the points at bars 8 and 15, so searching forward gives index 2 and
    // backward gives index 1. Bar 20 is past the last point, so forward gives -1.
    const std::vector<Case> cases = {
        {8, 1, 1}, {9, 2, 1}, {20, -1, 2}, {1, 0, -1}, {3, 0, 0}, {15, 2, 2}, {4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bar " + std::to_string(c.bar));
        EXPECT_EQ(FindSwingIndex(pyramid, c.bar, 0, true), c.firstAtOrAfter);
        EXPECT_EQ(FindSwingIndex(pyramid, c.bar, 0, false), c.lastAtOrBefore);
    }
}

class SelectSwingWindowTest : public testing::Test {
protected:
    // Four levels (bar: price):
    //   0 (L = 1)   1:20 2:16 3:19 4:5 5:8 6:6 7:30 8:25 9:29 10:2
    //   1 (L = 2)   1:20 2:16 3:19 4:5 7:30 8:25 9:29
    //   2 (L = 3)   1:20 4:5 7:30 8:25 9:29
    //   3 (L = 15)  7:30
    void SetUp() override {
        // The levels must be built before Points is read. A failed assertion here keeps the test
        // body from running on levels its cases don't describe.
        ASSERT_EQ(pyramid.BuildSwingPyramid(nullptr), 4);
        ASSERT_EQ(pyramid.Points(0).iZigZag, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        ASSERT_EQ(pyramid.Points(1).iZigZag, (std::vector<std::int32_t>{1, 2, 3, 4, 7, 8, 9}));
        ASSERT_EQ(pyramid.Points(2).iZigZag, (std::vector<std::int32_t>{1, 4, 7, 8, 9}));
        ASSERT_EQ(pyramid.Points(3).iZigZag, (std::vector<std::int32_t>{7}));
    }

    // The first bar rises to the first peak by less than any threshold: no level holds it.
    const std::vector<TBar> bars = MakeLineBars({19.5, 20, 16, 19, 5, 8, 6, 30, 25, 29, 2, 4, 3});
    // Must stay declared after bars: members are initialized in declaration order, and this one
    // takes bars in its initializer.
    SwingPyramid pyramid{bars, 0};
};

// A price of 0 sets no demand on that end of the window. When found is false, level and points are
// not compared.
struct WindowCase {
    std::string name;
    std::int32_t minPoints;
    std::int32_t startBar;
    std::int32_t endBar;
    double startValue;
    double endValue;
    std::int32_t fromLevel;
    bool exactStart;
    bool found;
    std::int32_t level;                // when found
    std::vector<std::int32_t> points;  // bar numbers, when found
};

TEST_F(SelectSwingWindowTest, PicksTheCoarsestLevelThatQualifies) {
    // For the exact start at bar 5, levels 2 and 1 first meet a point at bar 7, so only level 0
    // qualifies. For the end price 6 at bar 6, levels 2 and 1 both end on bar 4 at price 5, so
    // again level 0 is chosen.
    const std::vector<WindowCase> cases = {
        {"the coarsest level suffices", 1, 0, 12, 0, 0, 3, false, true, 3, {7}},
        {"too few points walk down a level", 3, 0, 12, 0, 0, 3, false, true, 2, {1, 4, 7, 8, 9}},
        {"a start bar on a point begins the window", 2, 4, 9, 0, 0, 2, false, true, 2, {4, 7, 8, 9}},
        {"a start bar between points begins at the next one", 2, 5, 9, 0, 0, 2, false, true, 2, {7, 8, 9}},
        {"an exact start rejects levels without a point on it",
         2,
         5,
         9,
         0,
         0,
         2,
         true,
         true,
         0,
         {5, 6, 7, 8, 9}},
        {"an end bar past the last point keeps it", 5, 0, 100, 0, 0, 2, false, true, 2, {1, 4, 7, 8, 9}},
        {"both prices match", 2, 1, 9, 20, 29, 3, false, true, 2, {1, 4, 7, 8, 9}},
        {"a window ending on the wrong price walks down to one that ends right",
         2,
         1,
         6,
         20,
         6,
         3,
         false,
         true,
         0,
         {1, 2, 3, 4, 5, 6}},
        {"a wrong start price fails every level", 2, 1, 9, 19, 0, 3, false, false, 0, {}},
        {"no point between the bars counts as none", 1, 11, 12, 0, 0, 3, false, false, 0, {}},
        {"an end before the start finds nothing", 1, 8, 4, 0, 0, 3, false, false, 0, {}},
        {"the start level is the highest examined", 1, 0, 12, 0, 0, 1, false, true, 1, {1, 2, 3, 4, 7, 8, 9}},
        {"an empty pyramid's level -1 gives nothing", 0, 0, 12, 0, 0, -1, false, false, 0, {}},
    };
    const std::vector<double> untouched = {-1};
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with marker values so that a failed search which still wrote to its output would
        // show.
        TZZ zz{untouched, {-1}, -1, -1};
        const bool found = SelectSwingWindow(pyramid, c.minPoints, c.startBar, c.endBar, zz, c.startValue,
                                             c.endValue, c.fromLevel, c.exactStart);
        ASSERT_EQ(found, c.found);
        if (!found) {
            EXPECT_EQ(zz.VWave, untouched);
            EXPECT_EQ(zz.Length, -1);
            continue;
        }
        EXPECT_EQ(zz.n, c.level);
        EXPECT_EQ(zz.IWave, c.points);
        EXPECT_EQ(zz.Length, static_cast<std::int32_t>(c.points.size()));
        // Prices are the level's own.
        const TZigZagArr level = pyramid.Points(c.level);
        for (std::size_t p = 0; p < c.points.size(); ++p) {
            // Window positions differ from level positions: in the window {7, 8, 9} of level 2,
            // bar 7 is position 0 but index 2 in the level, where the price is 30.
            const auto at = FindSwingIndex(pyramid, c.points[p], c.level, true);
            EXPECT_EQ(zz.VWave[p], level.vZigZag[at]);
        }
    }
}

TEST_F(SelectSwingWindowTest, AnEmptyWindowMeetsNoPriceOrStartDemand) {
    // With no point between the bars, a window of 0 points satisfies MinPoints 0 only when
    // nothing is asked of its first or last point.
    TZZ zz;
    // The last point of any level is at bar 10, so bars 11 to 12 hold none, and the starting level
    // 3 already meets a minimum of 0.
    ASSERT_TRUE(SelectSwingWindow(pyramid, 0, 11, 12, zz, 0, 0, 3, false));
    EXPECT_EQ(zz.n, 3);
    EXPECT_EQ(zz.Length, 0);
    EXPECT_TRUE(zz.IWave.empty());
    EXPECT_TRUE(zz.VWave.empty());

    // Each of these calls adds a single demand to the one that succeeded: a start price, an end
    // price, then an exact start.
    EXPECT_FALSE(SelectSwingWindow(pyramid, 0, 11, 12, zz, 2, 0, 3, false));
    EXPECT_FALSE(SelectSwingWindow(pyramid, 0, 11, 12, zz, 0, 4, 3, false));
    EXPECT_FALSE(SelectSwingWindow(pyramid, 0, 11, 12, zz, 0, 0, 3, true));
    // An end before the start is an empty window too, not a negative one.
    ASSERT_TRUE(SelectSwingWindow(pyramid, 0, 8, 4, zz, 0, 0, 2, false));
    // On level 2 the first point from bar 8 is index 3 and the last up to bar 4 is index 1; plain
    // subtraction would give 1 - 3 + 1 = -1.
    EXPECT_EQ(zz.Length, 0);
}

}  // namespace
}  // namespace korvane
