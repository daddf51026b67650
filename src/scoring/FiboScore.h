#pragma once
// Fibonacci scoring of a candidate's ratio matrices against a pattern's tables.

#include <string>
#include <vector>

#include "rules/RuleLibrary.h"
#include "scoring/EvaluationState.h"

namespace korvane {

// Sum of the zones' triangular scores for `ratio`, each zone scoring Weight x 100 at Middle and
// 0 at Lower and Upper (both included), added in list order into a 32-bit float. A zone whose
// Middle equals its Lower scores its full weight for a ratio equal to Middle.
float ZoneScore(const std::vector<TFiboZone>& zones, float ratio);

// Sum of the zone scores of the scored candidate's ratio matrix: TimeRatio for key "TimeFibo",
// LengthRatio for any other key. A pair without zones or with an unmeasured ratio adds nothing.
double FiboScore(const TFibo& table, const EvaluationState& state, const std::string& key);

}  // namespace korvane
