// The window selection on a random walk of 200,000 one-minute bars (about 300 levels), with
// windows as the search asks for them: between two points a few apart on some level, from a
// level up to 40 above it. "stepped" is the selection; "everyLevel" looks the window up in
// every level on the way down, as the selection did before it knew where levels differ;
// "literal" is the plain selection over the levels written out, the tests' reference.
//
//   build/bench/SwingWindowBench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "../tests/swings/LiteralSwingWindow.h"
#include "swings/SwingPyramid.h"
#include "swings/SwingWindow.h"

namespace {

using namespace korvane;

// One request: the smallest number of points to accept, the bars and prices of both ends, and the
// level from which the selection walks down.
struct Query {
    std::int32_t MinPoints;
    std::int32_t StartBar;
    std::int32_t EndBar;
    double StartValue;
    double EndValue;
    std::int32_t FromLevel;
};

struct Setup {
    std::vector<TBar> Bars;
    // Bars must be declared first, and is still empty when this initialiser runs. The constructor
    // body builds the pyramid again once the walk is complete.
    SwingPyramid Pyramid{Bars, 5};
    std::vector<TZigZagArr> Levels;
    std::vector<Query> Queries;

    Setup() {
        std::mt19937_64 rng(20261218);
        std::normal_distribution<double> step(0, 12);
        std::exponential_distribution<double> wick(0.25);
        std::int64_t close = 110000;
        for (std::int32_t i = 0; i < 200000; ++i) {
            const std::int64_t open = close;
            // The walk is kept in whole points: from 110000, a step of 7.6 rounds to 8 and closes
            // at 110008, price 1.10008. Equal point counts become identical doubles, which suits
            // the exact price comparison in EveryLevel.
            close = open + std::llround(step(rng));
            const std::int64_t high = std::max(open, close) + static_cast<std::int64_t>(wick(rng));
            const std::int64_t low = std::min(open, close) - static_cast<std::int64_t>(wick(rng));
            auto price = [](std::int64_t points) { return static_cast<double>(points) / 100000.0; };
            Bars.push_back(TBar{i / 1440.0, price(open), price(high), price(low), price(close)});
        }
        Pyramid = SwingPyramid(Bars, 5);
        const std::int32_t levelCount = Pyramid.BuildSwingPyramid(nullptr, 0);
        for (std::int32_t k = 0; k < levelCount; ++k) Levels.push_back(Pyramid.Points(k));
        auto uniform = [&](std::int64_t lo, std::int64_t hi) {
            return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
        };
        for (int q = 0; q < 20000; ++q) {
            const auto level = static_cast<std::int32_t>(uniform(0, levelCount - 1));
            const TZigZagArr& points = Levels[static_cast<std::size_t>(level)];
            const auto size = static_cast<std::int64_t>(points.iZigZag.size());
            const auto p = static_cast<std::size_t>(uniform(0, size - 1));
            // The end lies one to five points on, cut at the last point: among 50 points, p = 47
            // with a draw of 4 gives e = 49. A start on the last point leaves a window of that
            // single point.
            const auto e = static_cast<std::size_t>(std::min<std::int64_t>(size - 1, p + uniform(1, 5)));
            // The window spans at most six points of its own level, so a minimum of 7 to 9 can be
            // met only on another level, if at all. Items in braces are evaluated left to right,
            // which fixes the order of the random draws.
            Queries.push_back({static_cast<std::int32_t>(uniform(3, 9)), points.iZigZag[p], points.iZigZag[e],
                               points.vZigZag[p], points.vZigZag[e],
                               std::min(levelCount - 1, level + static_cast<std::int32_t>(uniform(0, 40)))});
        }
    }
};

const Setup& TheSetup() {
    // Built on the first call, which Run makes before its timed loop, then shared, so the three
    // selections answer the same queries.
    static const Setup setup;
    return setup;
}

// The selection before the index of changes: both ends looked up in every level passed.
bool EveryLevel(const SwingPyramid& pyramid, const Query& q, TZZ& ZZ) {
    for (std::int32_t k = q.FromLevel; k >= 0; --k) {
        const SwingLevel& level = pyramid.Level(k);
        // s is the index of the first point at or after StartBar, f the number of points from
        // there through EndBar. With points at bars 3, 8, 15, 21, 30 and a window from 8 to 21, s
        // = 1, four points lie below 22, and f = 3.
        const std::int32_t s = level.CountBelow(q.StartBar);
        const std::int32_t f = std::max(level.CountBelow(std::int64_t{q.EndBar} + 1) - s, 0);
        // An empty range is refused even for a minimum of 0, since s + f - 1 would then name the
        // point before the window.
        if (f < q.MinPoints || f == 0) continue;
        if (pyramid.PointPrice(k, s, level.Bar(s)) != q.StartValue) continue;
        if (pyramid.PointPrice(k, s + f - 1, level.Bar(s + f - 1)) != q.EndValue) continue;
        ZZ.Length = f;
        ZZ.IWave.resize(static_cast<std::size_t>(f));
        level.CopyBars(s, f, ZZ.IWave.data());
        ZZ.n = k;
        return true;
    }
    return false;
}

template <class Select>
void Run(benchmark::State& state, Select select) {
    const Setup& setup = TheSetup();
    TZZ ZZ;
    std::int64_t found = 0;
    for (auto _ : state) {
        // One iteration is the whole batch of 20,000 queries, with ZZ reused from query to query.
        for (const Query& q : setup.Queries) found += select(setup, q, ZZ) ? 1 : 0;
        benchmark::DoNotOptimize(ZZ);
    }
    state.counters["levels"] = setup.Pyramid.LevelCount();
    state.counters["found/query"] =
        static_cast<double>(found) / static_cast<double>(state.iterations() * setup.Queries.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(setup.Queries.size()));
}

void BM_SelectSwingWindow_stepped(benchmark::State& state) {
    Run(state, [](const Setup& s, const Query& q, TZZ& ZZ) {
        return SelectSwingWindow(s.Pyramid, q.MinPoints, q.StartBar, q.EndBar, ZZ, q.StartValue, q.EndValue,
                                 q.FromLevel, false);
    });
}
void BM_SelectSwingWindow_everyLevel(benchmark::State& state) {
    Run(state, [](const Setup& s, const Query& q, TZZ& ZZ) { return EveryLevel(s.Pyramid, q, ZZ); });
}
void BM_SelectSwingWindow_literal(benchmark::State& state) {
    Run(state, [](const Setup& s, const Query& q, TZZ& ZZ) {
        return LiteralSelectSwingWindow(s.Levels, q.MinPoints, q.StartBar, q.EndBar, ZZ, q.StartValue,
                                        q.EndValue, q.FromLevel, false);
    });
}

BENCHMARK(BM_SelectSwingWindow_stepped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectSwingWindow_everyLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectSwingWindow_literal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
