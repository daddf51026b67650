#pragma once
// Why a ranked count is as confident as it is, in words a trader reads: the terms of its
// evidence key that lift it most and the one that costs it most.

#include <string>

#include "scoring/WaveCandidate.h"

namespace korvane {

enum class ReasonLanguage { Russian, English };

// Of a count ranked by its evidence (its EvidenceParts filled): "подкреплена: A; B; слабее
// всего: C" ("supported by: A; B; weakest: C"), A and B the two terms with the largest share of
// the key above zero, C the one with the largest share below it; either half is left out when
// no term falls on its side, and "" is returned for a count without parts. A term that only
// refines another (waves explained beside their subdivisions) is told together with it.
std::string CountReasons(const TWaves_5& count, ReasonLanguage language);

// Whether every term of the evidence key has its words here, so that no reason reads as a
// bare name.
bool HasReasonWords(const char* term);

}  // namespace korvane
