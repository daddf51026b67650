// The fast pyramid build against the plain ladder (one pass per price step): same levels,
// same points, same multiples reported, same end of the ladder. And the window selection over
// the compact levels against the plain selection over the levels written out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/PriceHistory.h"
#include "swings/LiteralSwingPyramid.h"
#include "swings/LiteralSwingWindow.h"
#include "swings/SwingPoints.h"
#include "swings/SwingPyramid.h"

namespace korvane {
namespace {

class RecordingProgress : public SwingProgress {
public:
    void LevelStored(std::int64_t L) override { Reported.push_back(L); }
    std::vector<std::int64_t> Reported;
};

// Returns the literal result so that callers can look at how the ladder ended.
LiteralSwingPyramidResult ExpectSamePyramids(const std::vector<TBar>& bars, int priceDigits) {
    SwingPyramid fast(bars, priceDigits);
    RecordingProgress progress;
    const std::int32_t stored = fast.BuildSwingPyramid(&progress);

    SwingPyramid plain(bars, priceDigits);
    LiteralSwingPyramidResult literal = BuildLiteralSwingPyramid(plain);

    EXPECT_EQ(stored, static_cast<std::int32_t>(literal.Levels.size()));
    EXPECT_EQ(fast.LevelCount(), stored);
    EXPECT_EQ(progress.Reported, literal.Multiples);
    EXPECT_EQ(fast.LastMultiple(), literal.LastMultiple);
    for (std::int32_t k = 0; k < std::min<std::int32_t>(stored, literal.Levels.size()); ++k) {
        SCOPED_TRACE("level " + std::to_string(k));
        EXPECT_EQ(fast.Points(k).iZigZag, literal.Levels[k].iZigZag);
        EXPECT_EQ(fast.Points(k).vZigZag, literal.Levels[k].vZigZag);
        EXPECT_EQ(fast.LevelMultiple(k), literal.Multiples[k]);
    }
    return literal;
}

// Random bar series in whole price steps of 10^-digits, converted the way a parsed decimal
// is (the nearest double), with the shapes that steer a zigzag: ties, outside bars, flat
// stretches, inverted bars, long one-way runs, large and negative prices.
class SeriesGenerator {
public:
    explicit SeriesGenerator(std::uint64_t seed) : rng_(seed) {}

    std::vector<TBar> Next(int digits) {
        double scale = 1;
        for (int d = 0; d < digits; ++d) scale *= 10;
        const std::int32_t count = PickCount();
        const std::int64_t volatility = Pick<std::int64_t>({1, 2, 5, 30, 150});
        // Around 10^12 a double's spacing exceeds a price step of 10^-5, so the thresholds
        // of neighbouring multiples round to the same reversal test.
        const auto unit = static_cast<std::int64_t>(scale);
        const std::int64_t base =
            Pick<std::int64_t>({0, 100, unit, unit * 10000, unit * 1000000000000, -5000});
        const bool onlyRising = Chance(0.05);

        std::vector<TBar> bars;
        std::int64_t close = base;
        std::int64_t flatLeft = 0;
        std::int64_t lastHigh = 0;
        std::int64_t lastLow = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            std::int64_t high = 0;
            std::int64_t low = 0;
            if (onlyRising) {
                close += Uniform(1, volatility + 1);
                high = close + Uniform(0, volatility);
                low = close - Uniform(0, 1);
            } else if (flatLeft > 0 || Chance(0.03)) {
                flatLeft = flatLeft > 0 ? flatLeft - 1 : Uniform(1, 8);
                high = close;
                low = close;
            } else {
                const std::int64_t open = close;
                close = open + Uniform(-volatility, volatility);
                high = std::max(open, close) + Uniform(0, volatility / 2);
                low = std::min(open, close) - Uniform(0, volatility / 2);
                if (Chance(0.05)) {  // an outside bar
                    high += Uniform(volatility, 3 * volatility);
                    low -= Uniform(volatility, 3 * volatility);
                }
                if (!bars.empty() && Chance(0.1)) high = lastHigh;
                if (!bars.empty() && Chance(0.1)) low = lastLow;
                if (Chance(0.01)) std::swap(high, low);
            }
            lastHigh = high;
            lastLow = low;
            bars.push_back(
                TBar{0, Price(close, scale), Price(high, scale), Price(low, scale), Price(close, scale)});
        }
        return bars;
    }

private:
    static double Price(std::int64_t ticks, double scale) { return static_cast<double>(ticks) / scale; }
    std::int32_t PickCount() {
        if (Chance(0.15)) return static_cast<std::int32_t>(Uniform(0, 5));
        return static_cast<std::int32_t>(Uniform(6, 160));
    }
    template <class T>
    T Pick(std::initializer_list<T> values) {
        return *(values.begin() + Uniform(0, static_cast<std::int64_t>(values.size()) - 1));
    }
    std::int64_t Uniform(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    std::mt19937_64 rng_;
};

TEST(SwingPyramidDifferentialTest, FastBuildEqualsTheLadderOnRandomSeries) {
    SeriesGenerator generator(20240611);
    int deepLadders = 0;
    for (int series = 0; series < 3000; ++series) {
        const int digits = series % 6;
        const std::vector<TBar> bars = generator.Next(digits);
        SCOPED_TRACE("series " + std::to_string(series) + ", " + std::to_string(bars.size()) + " bars, " +
                     std::to_string(digits) + " digits");
        const LiteralSwingPyramidResult literal = ExpectSamePyramids(bars, digits);
        if (literal.Levels.size() >= 5) ++deepLadders;
        if (HasFailure()) return;
    }
    // The series must exercise long ladders, or the comparison proves little.
    EXPECT_GT(deepLadders, 500);
}

TEST(SwingPyramidDifferentialTest, FastBuildEqualsTheLadderWithNaNPrices) {
    // No comparison with a NaN holds, so the build may not skip bars by their extremes.
    SeriesGenerator generator(1729);
    std::mt19937_64 rng(3);
    for (int series = 0; series < 300; ++series) {
        std::vector<TBar> bars = generator.Next(series % 6);
        if (bars.empty()) continue;
        TBar& spoilt = bars[std::uniform_int_distribution<std::size_t>(0, bars.size() - 1)(rng)];
        (series % 2 == 0 ? spoilt.High : spoilt.Low) = std::numeric_limits<double>::quiet_NaN();
        SCOPED_TRACE("series " + std::to_string(series));
        ExpectSamePyramids(bars, series % 6);
        if (HasFailure()) return;
    }
}

// What a build gives: the levels' bars and multiples, the levels reported, the ladder's end.
struct BuiltLevels {
    std::vector<std::vector<std::int32_t>> bars;
    std::vector<std::int64_t> multiples;
    std::vector<std::int64_t> reported;
    std::int64_t lastMultiple = 0;
    bool operator==(const BuiltLevels&) const = default;
};

BuiltLevels BuildSplitAt(const std::vector<TBar>& bars, int priceDigits, std::int64_t splitAt) {
    SwingPyramid pyramid(bars, priceDigits);
    RecordingProgress progress;
    BuiltLevels built;
    pyramid.BuildSwingPyramid(&progress, splitAt);
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        built.bars.push_back(pyramid.Level(k).Bars());
        built.multiples.push_back(pyramid.LevelMultiple(k));
    }
    built.reported = progress.Reported;
    built.lastMultiple = pyramid.LastMultiple();
    return built;
}

TEST(SwingPyramidDifferentialTest, SplitBuildEqualsTheOneThreadBuildWhereverItSplits) {
    // Splits below, at and above every multiple the ladder passes, and beyond its end; some
    // series hold a NaN price, some fill the pyramid's room.
    SeriesGenerator generator(4242);
    std::mt19937_64 rng(5);
    int splitsInsideTheLadder = 0;
    int splitsOfFullPyramids = 0;
    for (int series = 0; series < 400; ++series) {
        const int digits = series % 6;
        std::vector<TBar> bars = generator.Next(digits);
        if (series % 4 == 3 && !bars.empty()) {
            bars[std::uniform_int_distribution<std::size_t>(0, bars.size() - 1)(rng)].Low =
                std::numeric_limits<double>::quiet_NaN();
        }
        const BuiltLevels alone = BuildSplitAt(bars, digits, 0);
        std::vector<std::int64_t> splits = {2, 3, alone.lastMultiple, alone.lastMultiple + 1};
        for (const std::int64_t L : alone.multiples) {
            for (const std::int64_t near : {L - 1, L, L + 1}) splits.push_back(near);
        }
        for (const std::int64_t splitAt : splits) {
            if (splitAt < 2) continue;
            if (splitAt < alone.lastMultiple) ++splitsInsideTheLadder;
            if (splitAt < alone.lastMultiple && alone.bars.size() == bars.size() / 2) ++splitsOfFullPyramids;
            ASSERT_EQ(BuildSplitAt(bars, digits, splitAt), alone)
                << "series " << series << ", " << bars.size() << " bars, split at " << splitAt;
        }
    }
    EXPECT_GT(splitsInsideTheLadder, 2000);
    EXPECT_GT(splitsOfFullPyramids, 0);
}

TEST(SwingPyramidDifferentialTest, WindowSelectionEqualsThePlainOneOnRandomSeries) {
    SeriesGenerator generator(20261215);
    std::mt19937_64 rng(7);
    auto uniform = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    int windowsFound = 0;
    for (int series = 0; series < 400; ++series) {
        const int digits = series % 6;
        const std::vector<TBar> bars = generator.Next(digits);
        SwingPyramid pyramid(bars, digits);
        const std::int32_t levelCount = pyramid.BuildSwingPyramid(nullptr);
        if (levelCount == 0) continue;
        std::vector<TZigZagArr> levels;
        for (std::int32_t k = 0; k < levelCount; ++k) levels.push_back(pyramid.Points(k));
        const auto lastBar = static_cast<std::int64_t>(bars.size()) + 1;
        // Ends on some level's point with its price now and then, as the search asks for them;
        // else anywhere, without a price.
        auto someEnd = [&]() -> std::pair<std::int32_t, double> {
            if (uniform(0, 2) == 0) return {static_cast<std::int32_t>(uniform(-1, lastBar)), 0};
            const TZigZagArr& level = levels[static_cast<std::size_t>(uniform(0, levelCount - 1))];
            const auto p =
                static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(level.iZigZag.size()) - 1));
            return {level.iZigZag[p], uniform(0, 1) == 0 ? level.vZigZag[p] : 0};
        };
        for (int query = 0; query < 200; ++query) {
            const auto [startBar, startValue] = someEnd();
            const auto [endBar, endValue] = someEnd();
            const auto level = static_cast<std::int32_t>(uniform(0, levelCount - 1));
            for (const bool firstAtOrAfter : {true, false}) {
                ASSERT_EQ(FindSwingIndex(pyramid, startBar, level, firstAtOrAfter),
                          LiteralFindSwingIndex(levels[static_cast<std::size_t>(level)].iZigZag, startBar,
                                                firstAtOrAfter));
            }
            const auto minPoints = static_cast<std::int32_t>(uniform(0, 8));
            const bool exactStart = uniform(0, 1) == 1;
            TZZ fast{{-1}, {-1}, -1, -1};
            TZZ plain = fast;
            const bool found = SelectSwingWindow(pyramid, minPoints, startBar, endBar, fast, startValue,
                                                 endValue, level, exactStart);
            ASSERT_EQ(found, LiteralSelectSwingWindow(levels, minPoints, startBar, endBar, plain, startValue,
                                                      endValue, level, exactStart))
                << "series " << series << ", query " << query;
            EXPECT_EQ(fast.IWave, plain.IWave);
            EXPECT_EQ(fast.VWave, plain.VWave);
            EXPECT_EQ(fast.Length, plain.Length);
            EXPECT_EQ(fast.n, plain.n);
            if (found && fast.Length > 0) ++windowsFound;
        }
    }
    // The queries must find windows often, or the comparison proves little.
    EXPECT_GT(windowsFound, 10000);
}

// Long walks have hundreds of levels, so a descent crosses many steps where neighbouring
// levels differ in a few points, some of them in or beside the window. Windows span two points
// of one level, as a wave being subdivided does, or arbitrary bars.
TEST(SwingPyramidDifferentialTest, WindowSelectionEqualsThePlainOneOnLongWalks) {
    std::mt19937_64 rng(37);
    auto uniform = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    int windowsFound = 0;
    int deepDescents = 0;
    for (int series = 0; series < 12; ++series) {
        const int digits = series % 3 == 0 ? 2 : 5;
        // The first is long enough for the changes between levels to be found in parts, side by side.
        const auto count = static_cast<std::int32_t>(series == 0 ? 250000 : uniform(2000, 12000));
        std::normal_distribution<double> step(0, series % 2 == 0 ? 12 : 40);
        std::exponential_distribution<double> wick(0.25);
        std::vector<TBar> bars;
        double scale = 1;
        for (int d = 0; d < digits; ++d) scale *= 10;
        std::int64_t close = 110000;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int64_t open = close;
            close = open + std::llround(step(rng));
            const std::int64_t high = std::max(open, close) + static_cast<std::int64_t>(wick(rng));
            const std::int64_t low = std::min(open, close) - static_cast<std::int64_t>(wick(rng));
            auto price = [scale](std::int64_t points) { return static_cast<double>(points) / scale; };
            bars.push_back(TBar{static_cast<double>(i), price(open), price(high), price(low), price(close)});
        }
        SwingPyramid pyramid(bars, digits);
        const std::int32_t levelCount = pyramid.BuildSwingPyramid(nullptr);
        ASSERT_GT(levelCount, 50);
        std::vector<TZigZagArr> levels;
        for (std::int32_t k = 0; k < levelCount; ++k) levels.push_back(pyramid.Points(k));
        for (int query = 0; query < 3000; ++query) {
            const auto from = static_cast<std::int32_t>(uniform(-1, levelCount - 1));
            std::int32_t startBar = 0;
            std::int32_t endBar = 0;
            double startValue = 0;
            double endValue = 0;
            if (from >= 0 && uniform(0, 3) > 0) {
                const TZigZagArr& level = levels[static_cast<std::size_t>(uniform(from / 2, from))];
                const auto size = static_cast<std::int64_t>(level.iZigZag.size());
                const auto p = static_cast<std::size_t>(uniform(0, size - 1));
                const auto q = static_cast<std::size_t>(std::min<std::int64_t>(size - 1, p + uniform(0, 6)));
                startBar = level.iZigZag[p];
                endBar = level.iZigZag[q];
                if (uniform(0, 1) == 0) startValue = level.vZigZag[p];
                if (uniform(0, 1) == 0) endValue = level.vZigZag[q];
            } else {
                startBar = static_cast<std::int32_t>(uniform(-2, count + 1));
                endBar = static_cast<std::int32_t>(uniform(startBar - 3, count + 1));
            }
            const auto minPoints = static_cast<std::int32_t>(uniform(0, 20));
            const bool exactStart = uniform(0, 2) == 0;
            TZZ fast{{-1}, {-1}, -1, -1};
            TZZ plain = fast;
            const bool found = SelectSwingWindow(pyramid, minPoints, startBar, endBar, fast, startValue,
                                                 endValue, from, exactStart);
            ASSERT_EQ(found, LiteralSelectSwingWindow(levels, minPoints, startBar, endBar, plain, startValue,
                                                      endValue, from, exactStart))
                << "series " << series << ", query " << query;
            ASSERT_EQ(fast.IWave, plain.IWave) << "series " << series << ", query " << query;
            ASSERT_EQ(fast.VWave, plain.VWave);
            ASSERT_EQ(fast.Length, plain.Length);
            ASSERT_EQ(fast.n, plain.n);
            if (found && fast.Length > 0) ++windowsFound;
            if (found && from - fast.n > 20) ++deepDescents;
        }
    }
    EXPECT_GT(windowsFound, 15000);
    EXPECT_GT(deepDescents, 1000);
}

// Compares the fast build with the ladder on every price file of `folder` within budget;
// returns how many were compared.
int CompareOnPriceFiles(const std::filesystem::path& folder) {
    // The ladder costs one pass over all bars per price step; large files, and files above
    // this budget of bar visits (judged by where the fast build ends), are left to the
    // benchmark.
    constexpr std::uintmax_t MaxFileSize = 300'000;
    constexpr double Budget = 4e7;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".csv" || entry.file_size() > MaxFileSize) continue;
        PriceHistory history;
        LoadPriceFile(entry.path().string(), history);
        SwingPyramid fast(history.Bars, history.PriceDigits);
        fast.BuildSwingPyramid(nullptr);
        if (static_cast<double>(fast.LastMultiple()) * history.Bars.size() > Budget) continue;
        SCOPED_TRACE(entry.path().filename().string());
        ExpectSamePyramids(history.Bars, history.PriceDigits);
        ++compared;
    }
    return compared;
}

TEST(SwingPyramidDifferentialTest, FastBuildEqualsTheLadderOnFixtureFiles) {
    EXPECT_EQ(CompareOnPriceFiles(std::filesystem::path(KORVANE_SOURCE_DIR) / "tests/fixtures/prices"), 4);
}

TEST(SwingPyramidDifferentialTest, FastBuildEqualsTheLadderOnRealPriceFiles) {
    const std::filesystem::path folder = std::filesystem::path(KORVANE_SHARED_DIR) / "data/prices";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no price files at " << folder;
    if (CompareOnPriceFiles(folder) == 0) GTEST_SKIP() << "every price file is beyond the budget";
}

// The listing of every point once, merged from the levels, and the nearest-point lookup
// against the plain reading of the levels written out.
TEST(SwingPyramidDifferentialTest, SwingPointListingEqualsThePlainOneOnRandomSeries) {
    SeriesGenerator generator(20261216);
    for (int series = 0; series < 300; ++series) {
        const int digits = series % 6;
        const std::vector<TBar> bars = generator.Next(digits);
        SCOPED_TRACE("series " + std::to_string(series));
        SwingPyramid pyramid(bars, digits);
        pyramid.BuildSwingPyramid(nullptr);

        using Held = std::tuple<std::int32_t, bool, std::int32_t, double>;  // bar, peak, level, price
        std::vector<Held> plain;
        std::vector<bool> isPoint(bars.size());
        for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
            const TZigZagArr points = pyramid.Points(k);
            for (std::size_t p = 0; p < points.iZigZag.size(); ++p) {
                // Alternating from a peak, or from the trough a level opens with.
                const bool peak = p % 2 == (pyramid.Level(k).OpensWithTrough() ? 1 : 0);
                plain.emplace_back(points.iZigZag[p], peak, k, points.vZigZag[p]);
                isPoint[static_cast<std::size_t>(points.iZigZag[p])] = true;
            }
        }
        std::sort(plain.begin(), plain.end());

        std::vector<Held> listed;
        const std::vector<SwingPoint> points = ListSwingPoints(pyramid);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i > 0) {
                EXPECT_LT(std::tie(points[i - 1].Bar, points[i - 1].Peak),
                          std::tie(points[i].Bar, points[i].Peak));
            }
            for (const std::int32_t k : points[i].Levels)
                listed.emplace_back(points[i].Bar, points[i].Peak, k, points[i].Price);
        }
        EXPECT_EQ(listed, plain);

        const auto size = static_cast<std::int32_t>(bars.size());
        for (std::int32_t bar = -1; bar <= size; ++bar) {
            std::int32_t after = std::max(bar, 0);
            while (after < size && !isPoint[static_cast<std::size_t>(after)]) ++after;
            std::int32_t before = std::min(bar, size - 1);
            while (before >= 0 && !isPoint[static_cast<std::size_t>(before)]) --before;
            EXPECT_EQ(NearestSwingBar(pyramid, bar, true), after < size ? after : -1) << "bar " << bar;
            EXPECT_EQ(NearestSwingBar(pyramid, bar, false), before) << "bar " << bar;
        }
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace korvane
