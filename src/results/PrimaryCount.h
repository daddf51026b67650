#pragma once
// The primary count of an analysis and its alternates: what a trader reads before the whole
// tree. The primary is the run's first count; the alternates are the next counts that differ
// from it and from each other in pattern, in their points or in the running wave, each with
// the prices that break it, and, for each price that breaks the primary, the alternate that
// takes over then.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scoring/EvaluationState.h"
#include "scoring/Invalidation.h"
#include "search/CandidateTree.h"
#include "search/WaveSearch.h"

namespace korvane {

inline constexpr std::size_t MaxAlternates = 3;

struct RankedCount {
    const TNode* Count = nullptr;
    int Rank = 0;  // 1-based place among the run's counts
    std::optional<TInvalidation> Breaks;
};

struct PrimaryAndAlternates {
    std::optional<RankedCount> Primary;
    std::vector<RankedCount> Alternates;  // at most MaxAlternates, best first
    // Indexes into Alternates of the one that takes over when a Low passes the primary's Below,
    // or a High its Above: the first alternate that price does not break.
    std::optional<std::size_t> TakesOverBelow;
    std::optional<std::size_t> TakesOverAbove;
};

// Of `counts`, the run's counts in its order, with `breaksOf` giving the prices that break a
// count.
PrimaryAndAlternates ChoosePrimaryAndAlternates(
    const std::vector<TNode*>& counts,
    const std::function<std::optional<TInvalidation>(const TWaves_5&)>& breaksOf);

// The same with the invalidation levels of InvalidationOf, which scores copies of the counts on
// `state`, so `state` then describes the last of them.
PrimaryAndAlternates ChoosePrimaryAndAlternates(const std::vector<TNode*>& counts, EvaluationState& state);

// What the window shows of `chosen` above the result tree, one line each: "Основной: " and, for
// each alternate, "Альтернатива N: " (N its rank), each with its pattern name and formula, for
// a run of the extended `search` "  уверенность X %" (whole percent), for a running wave
// "  волна L идёт" and "  отмена ниже A или выше B" with the prices that break it; then, for
// each price that breaks the primary, "Ниже A: вступает альтернатива N" (or "Выше B: ..."), or
// ": ни одна альтернатива не устоит" when none survives it. Nothing without a primary.
std::vector<std::string> PrimaryCountLines(const PrimaryAndAlternates& chosen, SearchMode search);

}  // namespace korvane
