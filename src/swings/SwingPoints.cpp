#include "swings/SwingPoints.h"

#include <algorithm>
#include <tuple>

#include "swings/SwingWindow.h"

namespace korvane {

bool IsSwingPoint(const SwingPyramid& pyramid, std::int32_t bar) {
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        const std::int32_t p = FindSwingIndex(pyramid, bar, k, true);
        if (p >= 0 && pyramid.Level(k).iZigZag[static_cast<std::size_t>(p)] == bar) return true;
    }
    return false;
}

std::vector<SwingPoint> ListSwingPoints(const SwingPyramid& pyramid) {
    // (bar, peak, level, point index): sorted, the entries of one point lie side by side with
    // its levels in order.
    std::vector<std::tuple<std::int32_t, bool, std::int32_t, std::size_t>> held;
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        const std::vector<std::int32_t>& bars = pyramid.Level(k).iZigZag;
        for (std::size_t p = 0; p < bars.size(); ++p) held.emplace_back(bars[p], p % 2 == 0, k, p);
    }
    std::sort(held.begin(), held.end());
    std::vector<SwingPoint> points;
    for (const auto& [bar, peak, k, p] : held) {
        if (points.empty() || points.back().Bar != bar || points.back().Peak != peak) {
            points.push_back({bar, pyramid.Level(k).vZigZag[p], peak, {}});
        }
        points.back().Levels.push_back(k);
    }
    return points;
}

std::int32_t FinestLevelWithAtMost(const SwingPyramid& pyramid, std::int32_t firstBar, std::int32_t lastBar,
                                   std::int32_t maxPoints) {
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        const std::vector<std::int32_t>& bars = pyramid.Level(k).iZigZag;
        const auto first = std::lower_bound(bars.begin(), bars.end(), firstBar);
        const auto last = std::upper_bound(bars.begin(), bars.end(), lastBar);
        if (last - first <= maxPoints) return k;
    }
    return pyramid.LevelCount() - 1;
}

}  // namespace korvane
