#pragma once
// Accepting and scoring one wave candidate: the innermost call of every search.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rules/RuleLibrary.h"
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

// Why a candidate is not a count of its pattern, as far as the scoring tells.
enum class TCandidateFault : std::uint8_t {
    None,         // accepted
    Direction,    // the fixed points do not alternate in one direction
    BeyondStart,  // a wave goes back beyond its fixed start
    ZeroWave,     // a wave has zero length or duration
    Rule,         // a rule of the pattern gives a determinate result other than the one demanded
};

// A candidate scored in full: what ScoreCandidate decided, and every rule's result.
struct CandidateCheck {
    TCandidateFault Fault = TCandidateFault::None;
    // One per rule of the pattern, in rule order: 1, 0 or -1 as EvaluateRule gave it; empty when
    // the geometry failed before the rules were read.
    std::vector<std::int8_t> RuleResults;
    // Indexes into the pattern's Rules of the entries whose result is determinate and differs
    // from the one demanded, in rule order.
    std::vector<std::size_t> BrokenRules;
};

// Scores `wave` by the very steps of ScoreCandidate, but reads every rule instead of stopping at
// the first that breaks, and writes the count's fields also when rules break: a trader's own
// count is shown with what it breaks. RlsStr then holds the lines of the rules that held or were
// undecided, as an accepted count's does; the broken rules are named in the result. With no
// fault the record is exactly what ScoreCandidate writes. After a geometric fault (Direction,
// BeyondStart, ZeroWave) nothing beyond Targets, RlsStr (both empty) and TargetReward is written.
// Throws what ScoreCandidate throws.
CandidateCheck CheckCandidate(TWaves_5& wave, EvaluationState& state);

// The text of the line a rule entry shows in a count's rule list, or null for kinds that show
// none; the same text is shown for a rule the count breaks.
const std::string* RuleLineText(const TRules& entry);

}  // namespace korvane
