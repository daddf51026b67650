#include "swings/SwingPoints.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace korvane {

std::int32_t NearestSwingBar(const SwingPyramid& pyramid, std::int64_t bar, bool forward) {
    std::int32_t nearest = -1;
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        const SwingLevel& level = pyramid.Level(k);
        const std::int32_t p = forward ? level.CountBelow(bar) : level.CountBelow(bar + 1) - 1;
        if (p < 0 || p >= level.Size()) continue;
        const std::int32_t found = level.Bar(p);
        if (nearest < 0 || (forward ? found < nearest : found > nearest)) nearest = found;
    }
    return nearest;
}

bool IsSwingPoint(const SwingPyramid& pyramid, std::int32_t bar) {
    return NearestSwingBar(pyramid, bar, true) == bar;
}

namespace {

// Reads one level's bars in order, a block at a time.
class LevelCursor {
public:
    LevelCursor(const SwingLevel& level, std::int32_t k) : level_(level), k_(k) { Fill(); }

    bool Done() const { return p_ >= level_.Size(); }
    // (bar, peak, level, point index) of the current point: sorted, the entries of one point
    // come together with its levels in order.
    std::tuple<std::int32_t, bool, std::int32_t, std::int32_t> Entry() const {
        return {buffer_[static_cast<std::size_t>(p_ - first_)], level_.Peak(p_), k_, p_};
    }
    void Next() {
        if (++p_ - first_ == SwingLevel::BlockSize) Fill();
    }

private:
    void Fill() {
        first_ = p_;
        level_.CopyBars(first_, std::min(SwingLevel::BlockSize, level_.Size() - first_), buffer_.data());
    }

    const SwingLevel& level_;
    std::int32_t k_;
    std::int32_t p_ = 0;
    std::int32_t first_ = 0;
    std::array<std::int32_t, SwingLevel::BlockSize> buffer_{};
};

}  // namespace

std::vector<SwingPoint> ListSwingPoints(const SwingPyramid& pyramid) {
    // A merge of the levels: each is in bar order already, and a million bars give hundreds of
    // levels whose points, listed together, would not fit a laptop's memory.
    std::vector<LevelCursor> cursors;
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        if (pyramid.Level(k).Size() > 0) cursors.emplace_back(pyramid.Level(k), k);
    }
    const auto later = [&](std::size_t a, std::size_t b) { return cursors[a].Entry() > cursors[b].Entry(); };
    std::vector<std::size_t> heads(cursors.size());
    for (std::size_t c = 0; c < heads.size(); ++c) heads[c] = c;
    std::make_heap(heads.begin(), heads.end(), later);
    std::vector<SwingPoint> points;
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), later);
        LevelCursor& cursor = cursors[heads.back()];
        const auto [bar, peak, k, p] = cursor.Entry();
        if (points.empty() || points.back().Bar != bar || points.back().Peak != peak) {
            points.push_back({bar, pyramid.PointPrice(k, p, bar), peak, {}});
        }
        points.back().Levels.push_back(k);
        cursor.Next();
        if (cursor.Done()) {
            heads.pop_back();
        } else {
            std::push_heap(heads.begin(), heads.end(), later);
        }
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
