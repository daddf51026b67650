#pragma once
// The primary count of an analysis and its alternates: what a trader reads before the whole
// tree. The run's counts are grouped into scenarios a trader tells apart: the pattern, the
// label, the running wave and its direction, and the count's own points. A count that tells a
// scenario's story but for points that stand on the other's subdivisions (an inner point one
// or two degrees down) is a variant of it, and its confidence adds to the scenario's. The
// primary is the run's first count; the alternates lead the next scenarios, each with the
// prices that break it, the points where it differs from the primary, and, for each price that
// breaks the primary, the alternate that takes over then.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/PriceHistory.h"
#include "scoring/EvaluationState.h"
#include "scoring/Invalidation.h"
#include "search/CandidateTree.h"
#include "search/WaveSearch.h"

namespace korvane {

inline constexpr std::size_t MaxAlternates = 3;
// How many degrees below a count its inner points are looked for along its best subdivisions
// (each wave's first subcount: what the ranking put first, whatever a right click chose since).
inline constexpr int VariantDegrees = 2;

// One point of a count, as a scenario compares it: its state (PointFixed, PointOpen,
// PointAbsent), and for a fixed point its bar and price.
struct ScenarioPoint {
    std::int32_t State = 0;
    std::int32_t Bar = 0;
    double Price = 0;
    bool operator==(const ScenarioPoint&) const = default;
};

// A point where an alternate differs from the primary.
struct PointDifference {
    int Point = 0;  // 0..5
    ScenarioPoint Alternate;
    ScenarioPoint Primary;
};

struct RankedCount {
    const TNode* Count = nullptr;
    int Rank = 0;  // 1-based place among the run's counts
    std::optional<TInvalidation> Breaks;
    // Whether the running wave rises; nothing when no wave runs or the points do not tell.
    std::optional<bool> RunningRises;
    std::vector<int> VariantRanks;  // the ranks of the counts grouped under it, best first
    // The scenario's confidence: the count's own and its variants' (extended search only).
    double ScenarioConfidence = 0;
    std::vector<PointDifference> Differences;  // from the primary; empty for the primary itself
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
// count. Every count joins the first scenario (in rank order) whose leading count it is a
// variant of; one that is none opens a new scenario while there are fewer than
// 1 + MaxAlternates. The order of `counts` and their confidences stay as they are.
PrimaryAndAlternates ChoosePrimaryAndAlternates(
    const std::vector<TNode*>& counts,
    const std::function<std::optional<TInvalidation>(const TWaves_5&)>& breaksOf);

// The same with the invalidation levels of InvalidationOf, which scores copies of the counts on
// `state`, so `state` then describes the last of them; a count whose levels cannot be had on
// those bars (none, or rule data that does not evaluate) has none.
PrimaryAndAlternates ChoosePrimaryAndAlternates(const std::vector<TNode*>& counts, EvaluationState& state);

// The counts after the first of `counts` that tell another story than the first and every count
// taken before them (the pattern, each point's presence and, where present, its bar and price,
// and the running wave), at most MaxAlternates: the analysis dump's "alternates", kept as its
// format has them beside the scenarios.
std::vector<const TNode*> OtherStoryCounts(const std::vector<TNode*>& counts);

// Whether `count` tells the story of `lead`: the same pattern, label, running wave and
// direction, and every point either the same or, where they differ, one count's point a fixed
// point of the other's best subdivisions down to VariantDegrees.
bool IsVariantOf(const TNode& count, const TNode& lead);

// The direction of a count's running wave, read from two neighbouring fixed points.
std::optional<bool> RunningWaveRises(const TWaves_5& count);

// "вверх" or "вниз"; "up" or "down".
std::string DirectionTextRu(bool rises);
std::string DirectionTextEn(bool rises);

// What the window shows of `chosen` above the result tree, one line each: "Основной: " and, for
// each alternate, "Альтернатива N: " (N its rank), each with its pattern name and formula, for
// a run of the extended `search` "  уверенность X %" (whole percent), for a running wave
// "  волна L идёт" with " вверх"/" вниз", and "  отмена ниже A или выше B" with the prices that
// break it; a scenario with variants then "  сценарий S % (варианты 2, 3)" (the confidence, a
// whole percent, in an extended run only); an alternate "  отличие: точка K 2020.01.02 14:00 1.1147 (в
// основном 2019.12.31 10:00 1.14955)" for each point that differs ("открыта"/"нет" for a point that is not
// fixed), joined by "; "; then, for each price that breaks the primary, "Ниже A: вступает альтернатива N" (or
// "Выше B: ..."), or ": ни одна альтернатива не устоит" when none survives it. Prices have `history`'s
// digits, dates its bars. Nothing without a primary.
std::vector<std::string> PrimaryCountLines(const PrimaryAndAlternates& chosen, SearchMode search,
                                           const PriceHistory& history);

// "точка 1 2020.01.02 14:00 1.1147 (в основном 2019.12.31 10:00 1.14955); ..." and the same in
// English ("point 1 ... (primary ...)"): the differences of one alternate.
std::string DifferencesTextRu(const std::vector<PointDifference>& differences, const PriceHistory& history);
std::string DifferencesTextEn(const std::vector<PointDifference>& differences, const PriceHistory& history);

}  // namespace korvane
