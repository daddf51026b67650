#pragma once
// What a trader reads first of an analysis: its best count, the wave that still runs and the
// target nearest to the market.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "search/CandidateTree.h"

namespace korvane {

// The count with the highest PatternScore among `counts` (the earlier of equals), or null when
// there is none.
const TNode* BestCount(const std::vector<TNode*>& counts);

// The wave of `count` that still runs at the end of its stretch (its Formula's "k>"), or 0 when
// every wave of it has ended.
int RunningWave(const TWaves_5& count);

// The bars of the count's first and last points, those its formula does not mark absent; an
// open point stands on the bar where the searched stretch begins or ends.
std::pair<std::int32_t, std::int32_t> CountBars(const TWaves_5& count);

// The price among the count's Targets nearest to `price` (the first of two equally near), or
// nothing when it has none. Throws ConversionError for a target that is not a number.
std::optional<double> NearestTarget(const TWaves_5& count, double price);

}  // namespace korvane
