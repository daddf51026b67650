#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "run/PyramidAhead.h"

namespace korvane {
namespace {

std::shared_ptr<const PriceHistory> RandomWalk(int length) {
    std::mt19937_64 rng(3);
    std::normal_distribution<double> step(0, 12);
    auto history = std::make_shared<PriceHistory>();
    double close = 100000;
    for (int i = 0; i < length; ++i) {
        const double open = close;
        close += std::round(step(rng));
        history->Bars.push_back(
            TBar{i / 1440.0, open, std::max(open, close) + 2, std::min(open, close) - 2, close});
    }
    return history;
}

std::shared_ptr<const SwingPyramid> WhenFinished(const PyramidAhead& ahead) {
    while (!ahead.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ahead.Pyramid();
}

TEST(PyramidAheadTest, BuildsTheLevelsABuildOnTheCallingThreadStores) {
    // Long enough for the build's second thread, given two cores; short; and no bars at all.
    for (const int length : {150000, 500, 0}) {
        SCOPED_TRACE(length);
        const std::shared_ptr<const PriceHistory> history = RandomWalk(length);
        const PyramidAhead ahead(history);
        EXPECT_EQ(ahead.History(), history);
        const std::shared_ptr<const SwingPyramid> built = WhenFinished(ahead);
        ASSERT_NE(built, nullptr);
        SwingPyramid here(history->Bars, history->PriceDigits);
        ASSERT_EQ(built->LevelCount(), here.BuildSwingPyramid(nullptr));
        for (std::int32_t k = 0; k < here.LevelCount(); ++k) {
            ASSERT_EQ(built->LevelMultiple(k), here.LevelMultiple(k)) << k;
            ASSERT_EQ(built->Level(k).Bars(), here.Level(k).Bars()) << k;
        }
    }
}

TEST(PyramidAheadTest, DroppedWhileBuildingItStopsAndLetsTheBarsGo) {
    const std::shared_ptr<const PriceHistory> history = RandomWalk(150000);
    for (int i = 0; i < 3; ++i) {
        { const PyramidAhead ahead(history); }
        // Only the caller holds the bars again: the build's threads have ended.
        EXPECT_EQ(history.use_count(), 1);
    }
}

}  // namespace
}  // namespace korvane
