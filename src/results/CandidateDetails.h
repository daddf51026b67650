#pragma once
// The details of a chosen count, as the window lists them beside the result tree.

#include <string>
#include <vector>

#include "scoring/WaveCandidate.h"

namespace korvane {

// The pattern name, an empty line, "Score: ", an empty line, "Probability: ",
// "FiboPriceScore: ", "FiboTimeScore: ", "FiboProportionalScore: ", "Fibonacci: " (each score
// with 2 decimals), "Правила:", then every rule line of w.RlsStr in order except one that is
// only "V " or only "? " (a rule without a text).
std::vector<std::string> CandidateDetailLines(const TWaves_5& w);

}  // namespace korvane
