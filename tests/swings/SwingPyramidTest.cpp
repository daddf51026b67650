#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "swings/SwingPyramid.h"

namespace korvane {
namespace {

// Bars from (High, Low) pairs; the other fields play no part in the swings.
std::vector<TBar> MakeBars(const std::vector<std::pair<double, double>>& highLow) {
    std::vector<TBar> bars;
    for (const auto& [high, low] : highLow) bars.push_back(TBar{0, high, high, low, low});
    return bars;
}

// Bars whose high and low are one price each.
std::vector<TBar> MakeLineBars(const std::vector<double>& prices) {
    std::vector<TBar> bars;
    for (double price : prices) bars.push_back(TBar{0, price, price, price, price});
    return bars;
}

struct Points {
    std::vector<std::int32_t> bars;
    std::vector<double> prices;
};

Points PassPoints(SwingPyramid& pyramid, std::int64_t L) {
    const std::int32_t m = pyramid.BuildSwingLevel(L);
    return {{pyramid.ZigZagIndexes().begin(), pyramid.ZigZagIndexes().begin() + m},
            {pyramid.ZigZagValues().begin(), pyramid.ZigZagValues().begin() + m}};
}

struct SwingPassCase {
    std::string name;
    std::vector<std::pair<double, double>> highLow;
    int priceDigits;
    std::int64_t L;
    std::vector<std::int32_t> bars;
    std::vector<double> prices;
};

TEST(SwingPassTest, FindsTheSwingPointsOfOnePass) {
    const std::vector<SwingPassCase> cases = {
        {"prices falling from the first bar make bar 0's high the first peak",
         {{10, 9}, {9, 7}},
         0,
         1,
         {0},
         {10}},
        {"bars that only rise give no point", {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, 0, 1, {}, {}},
        {"a single bar gives no point", {{5, 4}}, 0, 1, {}, {}},
        {"an outside bar only raises the peak; the next bar reverses",
         {{10, 9}, {11, 5}, {10.5, 9.5}},
         0,
         1,
         {1},
         {11}},
        {"a low exactly the threshold below the peak does not reverse", {{10, 9}, {9.5, 8}}, 0, 2, {}, {}},
        {"one price step lower does", {{10, 9}, {9.5, 7}}, 0, 2, {0}, {10}},
        {"a high exactly the threshold above the trough does not reverse",
         {{10, 9}, {9, 5}, {7, 6}},
         0,
         2,
         {0},
         {10}},
        {"the confirming bar's low is the first candidate of the trough",
         {{10, 9}, {9.5, 6}, {8, 7}},
         0,
         1,
         {0, 1},
         {10, 6}},
        {"a reversal bar starts the next leg with its high",
         {{10, 9}, {9, 5}, {12, 6}, {11, 7}},
         0,
         1,
         {0, 1, 2},
         {10, 5, 12}},
        {"the extreme still tracked at the end is not recorded",
         {{10, 9}, {9, 5}, {12, 6}, {13, 12}},
         0,
         1,
         {0, 1},
         {10, 5}},
        {"thresholds with 4 digits: 3 steps below 1.399 is no reversal at 1.3987",
         {{1.399, 1.398}, {1.3988, 1.3987}},
         4,
         3,
         {},
         {}},
        {"thresholds with 4 digits: 1.3986 reverses at 3 steps",
         {{1.399, 1.398}, {1.3988, 1.3986}},
         4,
         3,
         {0},
         {1.399}},
        {"thresholds with 4 digits: 1.3986 does not reverse at 4 steps",
         {{1.399, 1.398}, {1.3988, 1.3986}},
         4,
         4,
         {},
         {}},
        {"equal highs do not move the peak", {{10, 9}, {10, 9.5}, {9, 7}}, 0, 1, {0}, {10}},
        {"equal lows do not move the trough", {{10, 9}, {9, 5}, {5.5, 5}, {9, 8}}, 0, 1, {0, 1}, {10, 5}},
    };
    for (const SwingPassCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TBar> bars = MakeBars(c.highLow);
        SwingPyramid pyramid(bars, c.priceDigits);
        const Points points = PassPoints(pyramid, c.L);
        EXPECT_EQ(points.bars, c.bars);
        EXPECT_EQ(points.prices, c.prices);
        EXPECT_EQ(pyramid.ZigZagIndexes().size(), bars.size());
    }
}

TEST(SwingPassTest, NoBarsGiveNoPoint) {
    const std::vector<TBar> bars;
    SwingPyramid pyramid(bars, 5);
    EXPECT_EQ(pyramid.BuildSwingLevel(1), 0);
    EXPECT_EQ(pyramid.BuildSwingPyramid(nullptr), 0);
}

class RecordingProgress : public SwingProgress {
public:
    void LevelStored(std::int64_t L) override { Reported.push_back(L); }
    std::vector<std::int64_t> Reported;
};

TEST(SwingPyramidTest, StoresTheLevelsThatDifferAndEndsAtFewerThanThreePoints) {
    // L = 1 and 2 give the peaks and trough at bars 0, 1, 4; at L = 3 only the peak at bar 4
    // is left, which differs, is stored, and ends the ladder.
    const std::vector<TBar> bars = MakeLineBars({10, 7, 12, 11, 15, 5, 6});
    SwingPyramid pyramid(bars, 0);
    RecordingProgress progress;
    ASSERT_EQ(pyramid.BuildSwingPyramid(&progress), 2);
    EXPECT_EQ(pyramid.Points(0).iZigZag, (std::vector<std::int32_t>{0, 1, 4}));
    EXPECT_EQ(pyramid.Points(0).vZigZag, (std::vector<double>{10, 7, 15}));
    EXPECT_EQ(pyramid.Points(1).iZigZag, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(pyramid.Points(1).vZigZag, (std::vector<double>{15}));
    EXPECT_EQ(progress.Reported, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(pyramid.LevelMultiple(0), 1);
    EXPECT_EQ(pyramid.LevelMultiple(1), 3);
    EXPECT_EQ(pyramid.LastMultiple(), 3);
}

TEST(SwingPyramidTest, SkipsALevelThatIsAPrefixOfTheLastStoredOne) {
    // L = 1: points at bars 0..3; L = 2 loses the last one (a prefix: not stored, but with 3
    // points the ladder goes on); L = 3 finds nothing and ends it.
    const std::vector<TBar> bars = MakeLineBars({10, 7, 12, 9, 10.5});
    SwingPyramid pyramid(bars, 0);
    RecordingProgress progress;
    ASSERT_EQ(pyramid.BuildSwingPyramid(&progress), 1);
    EXPECT_EQ(pyramid.Points(0).iZigZag, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(progress.Reported, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(pyramid.LastMultiple(), 3);
}

TEST(SwingPyramidTest, EndsOnceThePyramidIsFull) {
    // 7 bars leave room for 3 levels. The third, at L = 3, still has 3 points; without the
    // room the ladder would go on to L = 6, where only 2 points are left.
    // Split at 2 or 3, the levels found on the second thread fill the room when joined.
    const std::vector<TBar> bars =
        MakeBars({{49, 47}, {48, 46}, {50, 40}, {48, 43}, {48, 46}, {52, 51}, {50, 46}});
    for (const std::int64_t splitAt : {0, 2, 3}) {
        SCOPED_TRACE("split at " + std::to_string(splitAt));
        SwingPyramid pyramid(bars, 0);
        RecordingProgress progress;
        ASSERT_EQ(pyramid.BuildSwingPyramid(&progress, splitAt), 3);
        EXPECT_EQ(pyramid.Capacity(), 3);
        EXPECT_EQ(progress.Reported, (std::vector<std::int64_t>{1, 2, 3}));
        EXPECT_EQ(pyramid.Points(0).iZigZag, (std::vector<std::int32_t>{0, 2, 3, 4, 5}));
        EXPECT_EQ(pyramid.Points(1).iZigZag, (std::vector<std::int32_t>{0, 2, 5}));
        EXPECT_EQ(pyramid.Points(2).iZigZag, (std::vector<std::int32_t>{2, 3, 5}));
        EXPECT_EQ(pyramid.Points(2).vZigZag, (std::vector<double>{50, 43, 52}));
        EXPECT_EQ(pyramid.LastMultiple(), 3);
    }
}

TEST(SwingPyramidTest, ALevelThatRoseFromTheFirstBarOpensWithItsLow) {
    // From 7 up to 12, down to 9, up to 15, down to 5 and up to 10: the passes find the peaks
    // and troughs from bar 1 on (L = 1 and 2), then from bar 3 on (L = 3, which ends the
    // ladder). The first bar's Low 7 starts each level, whose first peak it rose to by more
    // than the threshold with no lower Low before that peak.
    const std::vector<TBar> bars = MakeLineBars({7, 12, 9, 15, 5, 10});
    SwingPyramid pyramid(bars, 0);
    ASSERT_EQ(pyramid.BuildSwingPyramid(nullptr), 2);
    EXPECT_EQ(pyramid.Points(0).iZigZag, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pyramid.Points(0).vZigZag, (std::vector<double>{7, 12, 9, 15, 5}));
    EXPECT_EQ(pyramid.Points(1).iZigZag, (std::vector<std::int32_t>{0, 3, 4}));
    EXPECT_EQ(pyramid.Points(1).vZigZag, (std::vector<double>{7, 15, 5}));
    EXPECT_TRUE(pyramid.Level(1).OpensWithTrough());
    EXPECT_FALSE(pyramid.Level(1).Peak(0));
    EXPECT_TRUE(pyramid.Level(1).Peak(1));
    EXPECT_EQ(pyramid.Level(1).CountBelow(0), 0);
    EXPECT_EQ(pyramid.Level(1).CountBelow(1), 1);
    EXPECT_EQ(pyramid.Level(1).CountBelow(4), 2);

    // Not so when a later bar before the first peak goes lower (the rise starts there), when
    // the prices fall from the first bar, or when the rise to the first peak is within the
    // threshold (the level at L = 1 rises 0.5 from the first bar to its peak at bar 1).
    struct Case {
        const char* name;
        std::vector<double> prices;
        std::vector<std::int32_t> firstLevel;
    };
    const Case cases[] = {
        {"a lower bar before the first peak", {7, 6, 12, 9, 15, 5}, {2, 3, 4}},
        {"falling from the first bar", {12, 7, 15, 5, 6}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TBar> unchanged = MakeLineBars(c.prices);
        SwingPyramid other(unchanged, 0);
        ASSERT_GT(other.BuildSwingPyramid(nullptr), 0);
        EXPECT_EQ(other.Points(0).iZigZag, c.firstLevel);
        for (std::int32_t k = 0; k < other.LevelCount(); ++k) EXPECT_FALSE(other.Level(k).OpensWithTrough());
    }
    const std::vector<TBar> shallow = MakeLineBars({10, 10.5, 3, 9, 2, 3});
    SwingPyramid withinThreshold(shallow, 0);
    ASSERT_GT(withinThreshold.BuildSwingPyramid(nullptr), 0);
    EXPECT_EQ(withinThreshold.Points(0).iZigZag, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(SwingPyramidTest, RisingOrSingleBarsGiveAnEmptyPyramid) {
    for (const std::vector<double>& prices : {std::vector<double>{1, 2, 3, 4, 5}, std::vector<double>{7}}) {
        const std::vector<TBar> bars = MakeLineBars(prices);
        SwingPyramid pyramid(bars, 2);
        RecordingProgress progress;
        EXPECT_EQ(pyramid.BuildSwingPyramid(&progress), 0);
        EXPECT_EQ(pyramid.LevelCount(), 0);
        EXPECT_TRUE(progress.Reported.empty());
        EXPECT_EQ(pyramid.LastMultiple(), 2);
    }
}

TEST(SwingPyramidTest, ARebuildReplacesTheLevels) {
    const std::vector<TBar> bars = MakeLineBars({10, 7, 12, 11, 15, 5, 6});
    SwingPyramid pyramid(bars, 0);
    ASSERT_EQ(pyramid.BuildSwingPyramid(nullptr), 2);
    ASSERT_EQ(pyramid.BuildSwingPyramid(nullptr), 2);
    EXPECT_EQ(pyramid.LevelMultiple(1), 3);
}

// Swings growing by one price step each: a new level at every other multiple up to 40.
std::vector<TBar> WideningSwingBars() {
    std::vector<double> prices{100};
    for (int step = 1; step <= 40; ++step) prices.push_back(prices.back() + (step % 2 == 1 ? step : -step));
    return MakeLineBars(prices);
}

struct BuildStopped {};

// Throws BuildStopped from the calling thread's report or from the second thread's hold.
class StoppingProgress : public SwingProgress {
public:
    StoppingProgress(bool stopWhenStored, bool stopWhenHeld)
        : stopWhenStored_(stopWhenStored), stopWhenHeld_(stopWhenHeld) {}
    void LevelStored(std::int64_t L) override {
        Reported.push_back(L);
        if (stopWhenStored_) throw BuildStopped{};
    }
    void Hold() override {
        if (std::this_thread::get_id() != caller_) ++HeldElsewhere;
        if (stopWhenHeld_) throw BuildStopped{};
    }

    std::vector<std::int64_t> Reported;
    std::atomic<int> HeldElsewhere = 0;

private:
    bool stopWhenStored_;
    bool stopWhenHeld_;
    std::thread::id caller_ = std::this_thread::get_id();
};

TEST(SwingPyramidTest, ASplitBuildHoldsOnItsSecondThreadAndStopsFromEither) {
    const std::vector<TBar> bars = WideningSwingBars();
    SwingPyramid pyramid(bars, 0);
    StoppingProgress going(false, false);
    const std::int32_t levels = pyramid.BuildSwingPyramid(&going, 20);
    ASSERT_GE(levels, 19);
    // Every level was reported on the calling thread, in order; those from 20 up were found on
    // the second thread, which held once for each.
    EXPECT_EQ(going.Reported.size(), static_cast<std::size_t>(levels));
    EXPECT_TRUE(std::is_sorted(going.Reported.begin(), going.Reported.end()));
    const auto above =
        std::count_if(going.Reported.begin(), going.Reported.end(), [](std::int64_t L) { return L >= 20; });
    EXPECT_GT(above, 5);
    EXPECT_GE(going.HeldElsewhere, above);

    for (const auto& [stopWhenStored, stopWhenHeld] : {std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(stopWhenStored ? "stopped on the calling thread" : "stopped on the second thread");
        StoppingProgress stopping(stopWhenStored, stopWhenHeld);
        EXPECT_THROW(pyramid.BuildSwingPyramid(&stopping, 20), BuildStopped);
    }
}

}  // namespace
}  // namespace korvane
