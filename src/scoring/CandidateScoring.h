#pragma once
// Accepting and scoring one wave candidate: the innermost call of every search.

#include "scoring/EvaluationState.h"
#include "scoring/WaveCandidate.h"

namespace korvane {

// Decides whether `wave` is a count of its pattern and, if so, scores it.
//
// Reads from `wave`: Formula, VWave, IWave, WaveArr (non-null). The caller fills them as the
// search does: an open point has price 0 and the bar where the searched stretch begins (open
// start) or ends (open end); points the pattern does not use are 0.
//
// Overwrites `state` with the candidate's measurements; they describe it until the next call.
//
// Returns false (silently) when the fixed points do not alternate in one direction, when a
// wave with a fixed start goes back beyond it (a rising wave with a Low below its start price,
// a falling one with a High above it, on a bar after the start bar up to and including the end
// bar, which for an unfinished wave is the end of the searched stretch), when a wave that ends
// at a fixed point or the unfinished last wave has zero length or duration, or when a rule of
// the pattern gives a determinate result other than the one demanded. Nothing
// is allocated on that path once `state`'s scratch has grown to the library's largest pattern.
//
// Returns true with `state`'s LengthRatio and TimeRatio and the count's Targets, TargetReward (-1), RlsStr,
// TimeFibo, ValueFibo, ProportionFibo, Fibonacci, PatternProbability and PatternScore written; s and
// Level are untouched.
//
// Throws RangeError when a rule names a point or wave outside its range, and ConversionError
// (or RangeError for a point or wave number out of range) when a target expression cannot be
// read; the message names the rule or the expression and the pattern. Such an error ends the
// run. Cost: constant in the number of bars a wave spans.
bool ScoreCandidate(TWaves_5& wave, EvaluationState& state);

}  // namespace korvane
