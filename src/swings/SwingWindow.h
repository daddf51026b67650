#pragma once
// Selecting, for a stretch of bars, the coarsest swing level that resolves it into enough
// points with the prescribed ends.

#include <cstdint>
#include <vector>

#include "swings/SwingPyramid.h"

namespace korvane {

// A window of consecutive points of one level.
struct TZZ {
    std::vector<double> VWave;        // the prices
    std::vector<std::int32_t> IWave;  // the bar numbers
    std::int32_t Length = 0;          // the number of points
    std::int32_t n = 0;               // the level the points come from
};

// The index of the point of level LevelIndex on Bar; if there is none, the first point after
// Bar (FirstAtOrAfter) or the last point before it; -1 when that does not exist either.
std::int32_t FindSwingIndex(const SwingPyramid& pyramid, std::int32_t Bar, std::int32_t LevelIndex,
                            bool FirstAtOrAfter);

// Walks from level FromLevel (-1 .. LevelCount() - 1) down to level 0 and fills ZZ with the
// points of the first level whose points between StartBar and EndBar (both included) are at
// least MinPoints, start at price StartValue and end at price EndValue (0: any price), and,
// with ExactStart, begin on StartBar itself. Returns false and leaves ZZ alone when no level
// qualifies.
bool SelectSwingWindow(const SwingPyramid& pyramid, std::int32_t MinPoints, std::int32_t StartBar,
                       std::int32_t EndBar, TZZ& ZZ, double StartValue, double EndValue,
                       std::int32_t FromLevel, bool ExactStart);

}  // namespace korvane
