/*
 * Builds swing pyramids on background threads over random-walk bars and compares them with a build
 * on the test's own thread. One test waits for the build to finish before taking its pyramid; the
 * other destroys the builder straight after construction and reads the bars' use count to see
 * whether a thread still holds them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "run/PyramidAhead.h"
#include "search/SearchTestSupport.h"

namespace korvane {
namespace {

std::shared_ptr<const PriceHistory> RandomWalk(int length) {
    auto history = std::make_shared<PriceHistory>();
    history->Bars = testing::MinuteRandomWalk(3, length);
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
        // BuildSwingPyramid returns the level count and also fills `here`, so it must run before
        // the loop. Equal counts keep the loop's index valid for both pyramids.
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
