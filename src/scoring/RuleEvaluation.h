#pragma once
// Three-valued evaluation of the rules of a pattern against the candidate being scored:
// 1 the rule holds, 0 it fails, -1 undetermined (its points are not fixed, or the kind cannot
// be checked). Every function reads the evaluation state and the rule and changes nothing but
// the memo of results.
// Comparisons are exact, without tolerance.

#include <string_view>

#include "rules/RuleLibrary.h"
#include "scoring/EvaluationState.h"
#include "scoring/RuleMemo.h"

namespace korvane {

// The result of the rule that `entry` names; the entry's own Result is not consulted (the
// caller compares with it). A null operand of "OR", "AND" or "yesno" evaluates to -1.
// Each rule is evaluated at most once per candidate: `memo` keeps the results (call its
// NextCandidate whenever the state changes), so the cost is linear in the rules reached and
// the recursion no deeper than RuleLibrary::MaxRuleDepth. The rules must come from one library.
// Throws RangeError naming the rule when it names a point or wave outside its range.
int EvaluateRule(const TRules& entry, const EvaluationState& state, RuleMemo& memo);

// The "val" measure: is point w1 at least as high as point w2 in an "Up" count (at least as
// low in a "Down" count)? With ip "InternalPoints" the later point is measured by the extreme
// of the wave that ends there. Throws RangeError for a point outside 0..5, and for
// "InternalPoints" between point 0 and itself (no wave ends at point 0).
int CompareLevels(int w1, int w2, std::string_view ip, const EvaluationState& state);

// The "len" measure (is wave w1 longer than ratio x wave w2?) and the "time" measure (is w1's
// duration at least ratio x w2's?); any measure other than "time" is "len". Gives -1 unless wave w1 is fixed
// and wave w2 has a fixed point and no absent one; -1 also for equal waves, for the composite operand 123,
// for a zero ratio it would divide by and for a zero duration of w2. Throws RangeError for a wave
// outside 1..5 other than 123.
int CompareLengths(int w1, int w2, std::string_view measure, std::string_view ip, double ratio,
                   const EvaluationState& state);

// "BackwardRetrace": does fixed wave w keep at least the share r of its greatest excursion at
// its end? -1 unless wave w is fixed. Throws RangeError for a wave outside 1..5.
int EvaluateBackwardRetrace(int w, double r, const EvaluationState& state);

}  // namespace korvane
