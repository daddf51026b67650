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

}  // namespace korvane
