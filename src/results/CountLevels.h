#pragma once
// The prices a trader watches on a count whose last wave still runs: its targets, each told
// whether the market has reached it already, and the prices that break the count.

#include <optional>
#include <vector>

#include "data/PriceHistory.h"
#include "scoring/EvaluationState.h"
#include "scoring/Invalidation.h"
#include "scoring/WaveCandidate.h"

namespace korvane {

struct TargetLevel {
    double Price = 0;     // rounded to the series' PriceDigits
    bool Passed = false;  // a bar from the running wave's start to the end of the series reached it
};

// One entry per entry of `w.Targets`, in order: the target rounded to `history`'s digits, or
// nothing for an entry that is not a number above 0. The running wave's start is the fixed
// point before its open end; a target above that start is passed by a High at or above it, a
// target below by a Low at or below it. Without a fixed start every bar counts and a target
// counts as above.
std::vector<std::optional<TargetLevel>> TargetLevelsOf(const TWaves_5& w, const PriceHistory& history);

// The targets a running wave has still ahead of it.
struct TargetsAhead {
    std::optional<double> Nearest;  // of those not passed, the nearest to the price asked
    std::size_t Left = 0;           // targets not passed
    std::size_t Total = 0;          // targets at all (the levels of TargetLevelsOf)
    bool AllPassed() const { return Total > 0 && Left == 0; }
};

// Of TargetLevelsOf(w, history), the targets not yet passed, with the one nearest to `price`
// (the first of two equally near).
TargetsAhead TargetsAheadOf(const TWaves_5& w, const PriceHistory& history, double price);

// InvalidationOf, or nothing when the count's rule data cannot be evaluated.
std::optional<TInvalidation> InvalidationLevelsOf(const TWaves_5& w, EvaluationState& state);

}  // namespace korvane
