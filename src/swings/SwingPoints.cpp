#include "swings/SwingPoints.h"

#include <algorithm>
#include <tuple>

#include "swings/SwingWindow.h"

namespace korvane {

bool IsSwingPoint(const SwingPyramid& pyramid, std::int32_t bar) {
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        const std::int32_t p = FindSwingIndex(pyramid, bar, k, true);
        if (p >= 0 && pyramid.Level(k).Bar(p) == bar) return true;
    }
    return false;
}

std::vector<SwingPoint> ListSwingPoints(const SwingPyramid& pyramid) {
    // (bar, peak, level, point index): sorted, the entries of one point lie side by side with
    // its levels in order.
    std::vector<std::tuple<std::int32_t, bool, std::int32_t, std::size_t>> held;
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        const std::vector<std::int32_t> bars = pyramid.Level(k).Bars();
        for (std::size_t p = 0; p < bars.size(); ++p) held.emplace_back(bars[p], p % 2 == 0, k, p);
    }
    std::sort(held.begin(), held.end());
    std::vector<SwingPoint> points;
    for (const auto& [bar, peak, k, p] : held) {
        if (points.empty() || points.back().Bar != bar || points.back().Peak != peak) {
            points.push_back({bar, pyramid.PointPrice(static_cast<std::int32_t>(p), bar), peak, {}});
        }
        points.back().Levels.push_back(k);
    }
    return points;
}

namespace {

// The points of the pass just made that lie on bars firstBar..lastBar.
std::vector<SwingPoint> PassPoints(const SwingPyramid& passes, std::int32_t m, std::int32_t firstBar,
                                   std::int32_t lastBar) {
    std::vector<SwingPoint> points;
    for (std::int32_t p = 0; p < m; ++p) {
        const std::int32_t bar = passes.ZigZagIndexes()[static_cast<std::size_t>(p)];
        if (bar >= firstBar && bar <= lastBar)
            points.push_back({bar, passes.ZigZagValues()[static_cast<std::size_t>(p)], p % 2 == 0, {}});
    }
    return points;
}

}  // namespace

std::vector<SwingPoint> FewestFinePoints(SwingPyramid& passes, std::int32_t firstBar, std::int32_t lastBar,
                                         std::int32_t maxPoints) {
    const auto pointsAt = [&](std::int64_t L) {
        return PassPoints(passes, passes.BuildSwingLevel(L), firstBar, lastBar);
    };
    std::vector<SwingPoint> points = pointsAt(1);
    if (static_cast<std::int32_t>(points.size()) <= maxPoints) return points;
    // Too many at `low`, few enough at `high`.
    std::int64_t low = 1;
    std::int64_t high = 2;
    while (static_cast<std::int32_t>((points = pointsAt(high)).size()) > maxPoints) {
        if (high >= SwingPyramid::MaxThresholdMultiple) return points;
        low = high;
        high *= 2;
    }
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        (static_cast<std::int32_t>(pointsAt(middle).size()) > maxPoints ? low : high) = middle;
    }
    return pointsAt(high);
}

}  // namespace korvane
