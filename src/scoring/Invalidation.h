#pragma once
// Where a count whose last wave still runs stops being a count: the prices a trader watches.

#include <optional>

#include "scoring/EvaluationState.h"
#include "scoring/WaveCandidate.h"

namespace korvane {

// The invalidation levels of a count with a running wave. A bar whose Low is below `Below`, or
// whose High is above `Above`, breaks the count.
//
// Against the running wave's travel the level is its start: a wave never goes back beyond its
// start. Along its travel the level is the nearest price at which a rule that the pattern
// demands would fail if the running point reached beyond it: a "val" comparison of the running
// point with a fixed point (wave 2 not beyond the start of wave 1, wave 4 not into the
// territory of wave 1) or a "len" comparison in which the running wave must stay shorter than a
// fixed one (the third wave of a contracting diagonal). Only rules that must hold whatever the
// others give are read: the pattern's entries, what a "yesno" passes on, and both operands of
// an "AND" that must hold; an "OR" or a demanded failure of an "AND" binds neither operand.
struct TInvalidation {
    int Wave = 0;                 // the running wave, 1..5
    std::optional<double> Below;  // a Low below it breaks the count
    std::optional<double> Above;  // a High above it breaks the count
};

// The levels of `count`, an accepted record, or nothing when none of its waves runs (no ">" in
// its Formula) or when it is no longer accepted on `state`'s bars. Scores a copy of the record
// with `state` to settle its running point, so `state` then describes that copy.
// Throws what ScoreCandidate throws for malformed rule data.
std::optional<TInvalidation> InvalidationOf(const TWaves_5& count, EvaluationState& state);

}  // namespace korvane
