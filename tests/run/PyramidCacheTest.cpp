#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "run/PyramidCache.h"
#include "search/SearchTestSupport.h"

namespace korvane {
namespace {

PriceHistory Walk(unsigned seed, int length) {
    PriceHistory history;
    history.Bars = testing::MinuteRandomWalk(seed, length);
    history.SymbolFileName = "WALK1.csv";
    return history;
}

void WaitUntilReady(const PyramidCache& cache) {
    while (!cache.PyramidReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A finished run over `history` that built `pyramid`.
std::unique_ptr<AnalysisResult> ResultOver(std::shared_ptr<const PriceHistory> history,
                                           std::shared_ptr<const SwingPyramid> pyramid) {
    auto result = std::make_unique<AnalysisResult>();
    result->History = std::move(history);
    result->Pyramid = std::move(pyramid);
    return result;
}

TEST(PyramidCacheTest, RunsOfTheLoadedBarsShareOneCopyAndTheFinishedPreBuild) {
    const PriceHistory loaded = Walk(1, 2000);
    PyramidCache cache;
    cache.Loaded(loaded);
    WaitUntilReady(cache);
    const PyramidCache::RunInput first = cache.ForRun(loaded);
    ASSERT_NE(first.History, nullptr);
    EXPECT_TRUE(*first.History == loaded);
    ASSERT_NE(first.Pyramid, nullptr);
    SwingPyramid here(loaded.Bars, loaded.PriceDigits);
    EXPECT_EQ(first.Pyramid->LevelCount(), here.BuildSwingPyramid(nullptr));

    // A copy equal to the loaded bars (not the same object) still finds the kept ones.
    const PriceHistory same = loaded;
    const PyramidCache::RunInput second = cache.ForRun(same);
    EXPECT_EQ(second.History, first.History);
    EXPECT_EQ(second.Pyramid, first.Pyramid);
}

TEST(PyramidCacheTest, AskingForARunEndsThePreBuild) {
    // Long enough that the pre-build has not finished when the run asks at once.
    const PriceHistory loaded = Walk(2, 150000);
    PyramidCache cache;
    cache.Loaded(loaded);
    PyramidCache::RunInput input = cache.ForRun(loaded);
    // The pre-build has ended either way: only the cache and this run hold the bars.
    EXPECT_EQ(input.History.use_count(), 2);
    // A pyramid it had finished is kept; else the run builds its own.
    EXPECT_EQ(cache.PyramidReady(), input.Pyramid != nullptr);
}

TEST(PyramidCacheTest, AStoppedPreBuildLeavesTheRunToBuildItsOwn) {
    const PriceHistory loaded = Walk(3, 500);
    PyramidCache cache;
    cache.Loaded(loaded);
    cache.StopBuildingAhead();
    const PyramidCache::RunInput input = cache.ForRun(loaded);
    EXPECT_EQ(input.Pyramid, nullptr);
    EXPECT_FALSE(cache.PyramidReady());
}

TEST(PyramidCacheTest, ARunsPyramidIsKeptOnlyWhenItIsOverTheCurrentBars) {
    const PriceHistory loaded = Walk(4, 500);
    PyramidCache cache;
    const PyramidCache::RunInput input = cache.ForRun(loaded);
    EXPECT_EQ(input.Pyramid, nullptr);
    auto built = std::make_shared<const SwingPyramid>(loaded.Bars, loaded.PriceDigits);

    // A result over other bars, even equal ones, is not kept; either way its pyramid leaves it.
    const std::unique_ptr<AnalysisResult> elsewhere =
        ResultOver(std::make_shared<const PriceHistory>(loaded), built);
    cache.KeepPyramidOf(*elsewhere);
    EXPECT_EQ(elsewhere->Pyramid, nullptr);
    EXPECT_FALSE(cache.PyramidReady());

    const std::unique_ptr<AnalysisResult> here = ResultOver(input.History, built);
    cache.KeepPyramidOf(*here);
    EXPECT_EQ(here->Pyramid, nullptr);
    EXPECT_EQ(cache.ForRun(loaded).Pyramid, built);
}

TEST(PyramidCacheTest, OtherBarsGetACopyOfTheirOwnWithoutTheKeptPyramid) {
    const PriceHistory loaded = Walk(5, 500);
    PyramidCache cache;
    const PyramidCache::RunInput input = cache.ForRun(loaded);
    auto built = std::make_shared<const SwingPyramid>(loaded.Bars, loaded.PriceDigits);
    const std::unique_ptr<AnalysisResult> result = ResultOver(input.History, built);
    cache.KeepPyramidOf(*result);

    PriceHistory changed = loaded;
    changed.Bars.back().Close += 1;
    const PyramidCache::RunInput other = cache.ForRun(changed);
    EXPECT_NE(other.History, input.History);
    EXPECT_TRUE(*other.History == changed);
    EXPECT_EQ(other.Pyramid, nullptr);
    // Going back to the first bars does not bring their pyramid back: it was dropped.
    EXPECT_EQ(cache.ForRun(loaded).Pyramid, nullptr);
}

TEST(PyramidCacheTest, ALoadedFileReplacesTheBarsAndTheKeptPyramid) {
    const PriceHistory loaded = Walk(6, 500);
    PyramidCache cache;
    const PyramidCache::RunInput input = cache.ForRun(loaded);
    auto built = std::make_shared<const SwingPyramid>(loaded.Bars, loaded.PriceDigits);
    const std::unique_ptr<AnalysisResult> result = ResultOver(input.History, built);
    cache.KeepPyramidOf(*result);

    // The same bars loaded again: a new copy, and the pre-built pyramid instead of the kept one.
    cache.Loaded(loaded);
    WaitUntilReady(cache);
    const PyramidCache::RunInput reloaded = cache.ForRun(loaded);
    EXPECT_NE(reloaded.History, input.History);
    ASSERT_NE(reloaded.Pyramid, nullptr);
    EXPECT_NE(reloaded.Pyramid, built);

    // A run of the earlier copy that ends now does not replace the pyramid of the loaded bars.
    const std::unique_ptr<AnalysisResult> late = ResultOver(input.History, built);
    cache.KeepPyramidOf(*late);
    EXPECT_EQ(cache.ForRun(loaded).Pyramid, reloaded.Pyramid);
}

}  // namespace
}  // namespace korvane
