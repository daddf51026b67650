#pragma once
// How a wave of a count is labelled in the result tree and the result file.

#include <string>

#include "scoring/WaveCandidate.h"

namespace korvane {

// The label that the pattern's definition gives its wave k (item 0 of Subwaves[k]).
std::string WaveLabel(const TPatternDescription& pattern, int k);

// The label of wave k below the count w, with "<" when the count's formula marks that wave as
// begun before its stretch ("k<"), else ">" when it marks it as still running ("k>").
std::string MarkedWaveLabel(const TWaves_5& w, int k);

}  // namespace korvane
