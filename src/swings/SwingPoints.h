#pragma once
// The swing points of the pyramid as a trader looks them up: which levels hold a bar, every
// point once with its levels, and the level that shows a stretch of bars in a few points.

#include <cstdint>
#include <vector>

#include "swings/SwingPyramid.h"

namespace korvane {

// A point of one or more levels: a peak at its bar's High or a trough at its Low.
struct SwingPoint {
    std::int32_t Bar = 0;
    double Price = 0;
    bool Peak = false;
    std::vector<std::int32_t> Levels;  // the indexes of the levels that hold it, finest first
};

// The nearest bar at or after `bar` (forward) or at or before it on which some stored level
// has a point; -1 when there is none.
std::int32_t NearestSwingBar(const SwingPyramid& pyramid, std::int64_t bar, bool forward);

// Whether some stored level has a point on `bar`.
bool IsSwingPoint(const SwingPyramid& pyramid, std::int32_t bar);

// Every point of the pyramid once, in bar order, with the levels that hold it. A bar that is a
// peak at one level and a trough at another (an outside bar) gives two points, the trough first.
std::vector<SwingPoint> ListSwingPoints(const SwingPyramid& pyramid);

// The points on bars firstBar..lastBar of the pass with the smallest threshold multiple that
// leaves at most `maxPoints` there, found by bisection over the multiples (the count falls as
// the threshold grows, with small exceptions); `Levels` stays empty. Every such point is a
// point of the pyramid, since each pass's points are those of a stored level or a prefix of them.
std::vector<SwingPoint> FewestFinePoints(SwingPyramid& passes, std::int32_t firstBar, std::int32_t lastBar,
                                         std::int32_t maxPoints);

}  // namespace korvane
