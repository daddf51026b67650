#pragma once
// Where a run that counts from a wave start begins. Counts can only start on a swing point,
// and a trader's start date is often a bar or two off the low or high meant: such a start
// moves to the nearest point of the finest level instead of finding nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "data/PriceHistory.h"
#include "swings/SwingPyramid.h"

namespace korvane {

struct WaveStartChoice {
    std::int32_t AskedBar = 0;  // the range's first bar as the date edits name it
    // The bar the search starts at: AskedBar when some level holds it, else the nearest point
    // of the finest level; -1 when no point encloses the asked bar (see ChooseWaveStart).
    std::int32_t UsedBar = 0;
    // With UsedBar -1: the first point of the finest level after AskedBar, -1 when none.
    std::int32_t FirstPossibleBar = -1;

    bool Moved() const { return UsedBar >= 0 && UsedBar != AskedBar; }
    bool Refused() const { return UsedBar < 0; }
};

// Keeps `askedBar` when it is a point of some level. Otherwise, when two points of the finest
// level enclose it, takes the nearer of them (the earlier on a tie). A bar before the finest
// level's first point (a file's first bars) or after its last one lies in no swing: the
// choice is refused and names the first point after it.
WaveStartChoice ChooseWaveStart(const SwingPyramid& pyramid, std::int32_t askedBar);

// The window's text on a choice: where a moved start came from and went, or why a refused one
// starts no wave; "" for a start kept as asked.
std::string WaveStartNote(const WaveStartChoice& choice, const std::vector<TBar>& bars);

}  // namespace korvane
