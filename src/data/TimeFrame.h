#pragma once
// The terminal's time frame of a bar series, told from the spacing of its bars.

#include <string>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

// The terminal's name of the time frame whose bar spacing occurs most often between
// neighbouring bars: "M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1" or "MN1" (any spacing of
// 28 to 31 days is a month). Gaps such as weekends or missing bars are outvoted; a tie goes to
// the shorter spacing. Empty when there are fewer than two bars or the most frequent spacing is
// none of these.
std::string InferTimeFrame(const std::vector<TBar>& bars);

}  // namespace korvane
