#pragma once
// How a price file read again differs from what was read before: the terminal appends new
// bars, exports the whole file anew, or is caught half way through writing it.

#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

enum class SeriesChange {
    Unchanged,  // the same bars
    Appended,   // every earlier bar as it was, and more after them
    Replaced,   // at least as many bars, but an earlier one differs
    Shrank,     // fewer bars than before
};

SeriesChange CompareSeries(const std::vector<TBar>& before, const std::vector<TBar>& after);

// How a followed file read again differs from the shown one, counting closed bars only where the
// file is the terminal's history file: the terminal rewrites its last record at every tick
// while that bar forms, so a change to the last bar alone leaves it Unchanged, and the bar that
// formed may differ once more bars follow it (Appended). Other files as CompareSeries.
SeriesChange CompareFollowedSeries(const PriceHistory& shown, const PriceHistory& read);

}  // namespace korvane
