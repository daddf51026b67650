#pragma once
// Fibonacci scoring of a candidate's ratio matrices. The table operation itself,
// TFibo::Score, is declared with TFibo in rules/RuleLibrary.h and defined in FiboScore.cpp.

#include <vector>

#include "rules/RuleLibrary.h"

namespace korvane {

// Sum of the zones' triangular scores for `ratio`, each zone scoring Weight x 100 at Middle and
// 0 at Lower and Upper (both included), added in list order into a 32-bit float. A zone whose
// Middle equals its Lower scores its full weight for a ratio equal to Middle.
float ZoneScore(const std::vector<TFiboZone>& zones, float ratio);

}  // namespace korvane
