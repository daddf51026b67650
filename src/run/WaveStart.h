#pragma once
// Where a run that counts from a wave start begins. Counts can only start on a swing point that
// the search can count from, and a trader's start date is often a bar or two off the low or high
// meant, or on a minor swing of a long stretch: such a start moves to the nearest point that
// can start a count instead of finding nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "data/PriceHistory.h"
#include "swings/SwingPyramid.h"

namespace korvane {

struct WaveStartChoice {
    std::int32_t AskedBar = 0;  // the range's first bar as the date edits name it
    // The bar the search starts at: AskedBar, or the point it moved to (see ChooseWaveStart);
    // -1 when no point encloses the asked bar.
    std::int32_t UsedBar = 0;
    // With UsedBar -1: the first point of the finest level after AskedBar, -1 when none.
    std::int32_t FirstPossibleBar = -1;

    bool Moved() const { return UsedBar >= 0 && UsedBar != AskedBar; }
    bool Refused() const { return UsedBar < 0; }
};

// Keeps `askedBar` when it is a point of some level and the open-end search under the point
// limit M can place counts in its first window up to `lastBar`, that of the coarsest level
// that holds the bar (a window too short for any count keeps it too). On a long stretch a
// minor swing is held only by fine levels, whose windows are far longer than M allows: nothing
// would be counted. Otherwise, when two points of the finest level enclose the bar, takes the
// nearest point (the earlier on a tie) whose first window is not too long, or, when every
// point's is, the nearer of the two enclosing points. A bar before the finest level's first
// point (a file's first bars) or after its last one lies in no swing: the choice is refused
// and names the first point after it.
WaveStartChoice ChooseWaveStart(const SwingPyramid& pyramid, std::int32_t askedBar, std::int32_t lastBar,
                                int M);

// The window's text on a choice: where a moved start came from and went, or why a refused one
// starts no wave; "" for a start kept as asked.
std::string WaveStartNote(const WaveStartChoice& choice, const std::vector<TBar>& bars);

}  // namespace korvane
