#pragma once
// Whether a count that agrees with the next higher time frame is more often the true one: each
// generated series (daily bars) is analysed as drawn and gathered into weeks, and the primary
// count of the daily analysis is judged against the drawn structure, grouped by its agreement
// with the weekly primary count.

#include <array>
#include <cstdint>
#include <vector>

#include "results/FrameAgreement.h"
#include "rules/RuleLibrary.h"
#include "search/WaveSearch.h"

namespace korvane {

struct AgreementGroup {
    int Series = 0;
    int True = 0;  // the daily primary count is the drawn one (MatchesTrueCount)
};

// Per FrameAgreement verdict, in the enum's order.
using AgreementTally = std::array<AgreementGroup, 4>;

// Analyses every seed's series open at both ends with `search`, at its own frame and gathered
// into weeks (FirstWeekStart), on `jobs` threads, and tallies the daily primary counts by their
// agreement with the weekly ones. A series with no daily count counts as Unknown and untrue.
// Throws std::runtime_error with the run's message when an analysis ends by an error.
AgreementTally MeasureFrameAgreement(const RuleLibrary& library, const std::vector<std::uint32_t>& seeds,
                                     SearchMode search, int jobs);

}  // namespace korvane
