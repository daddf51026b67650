/*
 * Checks the random walks made by resampling a series' own bar changes in blocks. The changes are
 * taken from a few bars, a walk is drawn from them by seed, and the blocks drawn with the same
 * arguments are then replayed to predict each bar. A second test draws many blocks without any
 * bars and looks only at their lengths.
 */
#include <gtest/gtest.h>

#include "run/Bootstrap.h"

namespace korvane {
namespace {

TEST(BootstrapWalkTest, IsFixedByItsSeedAndFollowsItsBlocksThroughTheSeriesOwnChanges) {
    const std::vector<TBar> bars{{0, 1.0, 1.2, 0.9, 1.0},
                                 {0, 1.0, 1.5, 0.95, 1.3},
                                 {0, 1.3, 1.35, 1.0, 1.1},
                                 {0, 1.1, 1.25, 1.05, 1.2}};
    const std::vector<BarChange> changes = BarChangesOf(bars);
    ASSERT_EQ(changes.size(), 3U);
    // Changes are measured from the previous close, so four bars give three: 1.5 - 1.0 is 0.5
    // here, and 1.0 - 1.3 is -0.3 below.
    EXPECT_DOUBLE_EQ(changes[0].High, 0.5);
    EXPECT_DOUBLE_EQ(changes[1].Low, -0.3);

    // A mean of 4 is longer than the three changes, which makes blocks run past the last one.
    for (const int mean : {1, 4}) {
        const std::vector<TBar> walk = BootstrapWalk(changes, 2.0, 50, mean, 7);
        const std::vector<TBar> again = BootstrapWalk(changes, 2.0, 50, mean, 7);
        const std::vector<TBar> other = BootstrapWalk(changes, 2.0, 50, mean, 8);
        ASSERT_EQ(walk.size(), 50U);
        bool differs = false;
        for (std::size_t i = 0; i < walk.size(); ++i) {
            EXPECT_EQ(walk[i].High, again[i].High);
            EXPECT_EQ(walk[i].Close, again[i].Close);
            differs = differs || walk[i].Close != other[i].Close;
        }
        EXPECT_TRUE(differs) << "mean " << mean;

        // Every bar is the change its block names, the blocks wrapping past the last change.
        double close = 2.0;
        std::size_t i = 0;
        for (const BootstrapBlock& block : BootstrapBlocks(changes.size(), 50, mean, 7)) {
            EXPECT_LT(block.First, changes.size());
            for (int k = 0; k < block.Length; ++k, ++i) {
                // A block with First 2 and Length 3 uses changes 2, 0 and 1.
                const BarChange& change =
                    changes[(block.First + static_cast<std::size_t>(k)) % changes.size()];
                ASSERT_LT(i, walk.size());
                EXPECT_NEAR(walk[i].High - close, change.High, 1e-12) << "mean " << mean << ", bar " << i;
                EXPECT_NEAR(walk[i].Low - close, change.Low, 1e-12) << "mean " << mean << ", bar " << i;
                EXPECT_NEAR(walk[i].Close - close, change.Close, 1e-12) << "mean " << mean << ", bar " << i;
                close = walk[i].Close;
            }
        }
        // The blocks must fill the path exactly, with no bar left over.
        EXPECT_EQ(i, walk.size()) << "mean " << mean;
    }
}

TEST(BootstrapWalkTest, BlockLengthsAverageTheAskedMean) {
    struct Case {
        int mean;
        double tolerance;  // about four standard errors of the mean over the blocks drawn
    };
    // A mean of 1 allows no spread, as no block is shorter than 1. For 20 there are about 10000
    // blocks; if lengths spread about as widely as their mean, the standard error is 20 / 100 =
    // 0.2, and four of them make 0.8.
    for (const Case c : {Case{1, 0}, Case{20, 0.8}, Case{60, 4.0}}) {
        const int length = 200000;
        const std::vector<BootstrapBlock> blocks = BootstrapBlocks(5000, length, c.mean, 11);
        int total = 0;
        for (const BootstrapBlock& block : blocks) {
            EXPECT_GE(block.Length, 1);
            EXPECT_LT(block.First, 5000U);
            total += block.Length;
        }
        EXPECT_EQ(total, length) << "mean " << c.mean;
        // The last block is cut off at the path's end: leave it out of the mean.
        const double mean =
            static_cast<double>(total - blocks.back().Length) / static_cast<double>(blocks.size() - 1);
        EXPECT_NEAR(mean, c.mean, c.tolerance) << "mean " << c.mean;
    }
}

}  // namespace
}  // namespace korvane
