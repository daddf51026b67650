#pragma once
// Price targets for an unfinished last wave, from the pattern's target expressions.

#include <string_view>
#include <vector>

#include "rules/RuleLibrary.h"
#include "scoring/EvaluationState.h"

namespace korvane {

// A target expression "<point><sign><ratio>*<wave>", e.g. "4+0.618*1": from point BasePoint,
// Factor times the length of wave Wave.
struct TTargetExpression {
    int BasePoint = 0;  // 0..5
    double Factor = 0;  // the ratio, negative when the sign points against the count
    int Wave = 0;       // 1..5
};

// Reads one expression. "+" points in the direction of the count and "-" against it: in an
// "Up" count the factor is +ratio for "+" and -ratio for any other sign character; in any
// other count +ratio for "-" and -ratio otherwise. Usable on its own (for instance to check a
// rule file) with either direction.
// Throws ConversionError naming the expression when its first character is not a digit, it
// has no "*", its ratio is not a number or its wave is not an integer; RangeError naming it
// when the point is outside 0..5 or the wave outside 1..5.
TTargetExpression ParseTargetExpression(std::string_view expression, TDirection direction);

// The target zone of wave j (1..5) as prices, applied to `prices`, the price list of the
// candidate's Targets: nothing happens when Min[j] or Max[j] is empty; the list is cleared
// when the first Min or Max entry gives no price (its point or wave not fixed) or a price of
// exactly 0; otherwise the Min price, the Max price and every Prob price inside the zone
// (bounds included) are appended in that order. Reads Direction, PointState, PointValue and
// WaveLength. The candidate's Targets texts are these prices in general form.
// Throws as ParseTargetExpression.
void BuildTargets(std::vector<double>& prices, const TTargets& targets, int j, const EvaluationState& state);

}  // namespace korvane
