#include "app/ChartCounts.h"

#include <algorithm>
#include <array>
#include <optional>

#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "results/WaveLabel.h"
#include "rules/RuleLibrary.h"
#include "scoring/CandidateScoring.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

// The prices the scoring settles for the count's points: the record keeps 0 for an open point,
// so score a copy again and read the settled values back. Empty when it is not accepted again.
std::optional<std::array<double, 6>> SettledPrices(const TWaves_5& w, EvaluationState& state) {
    TWaves_5 copy = w;
    try {
        if (!ScoreCandidate(copy, state)) return std::nullopt;
    } catch (const KorvaneError&) {
        return std::nullopt;
    }
    return state.PointValue;
}

// Whether every point of the count that is not absent names a bar of `barCount` bars.
bool PointsInBars(const TWaves_5& w, const std::array<std::int32_t, 6>& states, std::int32_t barCount) {
    for (int k = 0; k <= LastPointOf(*w.WaveArr); ++k) {
        const auto point = static_cast<std::size_t>(k);
        if (states[point] != PointAbsent && (w.IWave[point] < 0 || w.IWave[point] >= barCount)) return false;
    }
    return true;
}

bool HasOpenPoint(const std::array<std::int32_t, 6>& states) {
    return std::find(states.begin(), states.end(), PointOpen) != states.end();
}

// The count's points in order, absent ones and open ones without a settled price left out; sets
// the start of the running wave.
void PlacePoints(ChartCount& count, const TWaves_5& w, const std::array<std::int32_t, 6>& states,
                 const std::optional<std::array<double, 6>>& settled) {
    for (int k = 0; k <= LastPointOf(*w.WaveArr); ++k) {
        const auto point = static_cast<std::size_t>(k);
        if (states[point] == PointAbsent) continue;
        const bool open = states[point] == PointOpen;
        if (open && !settled) continue;
        if (open && k > 0 && states[point - 1] == PointFixed) count.TargetStartBar = w.IWave[point - 1];
        ChartPoint chartPoint;
        chartPoint.Point = k;
        chartPoint.Bar = w.IWave[point];
        chartPoint.Price = open ? (*settled)[point] : w.VWave[point];
        chartPoint.Open = open;
        chartPoint.Label = k == 0 ? std::string("0") : WaveLabel(*w.WaveArr, k);
        count.Points.push_back(std::move(chartPoint));
    }
    // A point is a top when it lies above its neighbour (the next one; the last point's is the
    // one before it).
    const std::size_t pointCount = count.Points.size();
    for (std::size_t i = 0; pointCount >= 2 && i < pointCount; ++i) {
        const ChartPoint& neighbour = count.Points[i + 1 < pointCount ? i + 1 : i - 1];
        count.Points[i].Top = count.Points[i].Price > neighbour.Price;
    }
}

}  // namespace

std::vector<ChartCount> BuildChartCounts(const ExportCollection& collection, const std::vector<TBar>& bars) {
    std::vector<ChartCount> counts;
    std::optional<EvaluationState> state;  // built once, and only when an open point needs it
    for (const TNode* node : collection.ExportList) {
        const TWaves_5& w = *node->Ptr;
        std::array<std::int32_t, 6> states;
        try {
            states = PointStatesOf(w.Formula);
        } catch (const KorvaneError&) {
            continue;
        }
        if (!PointsInBars(w, states, static_cast<std::int32_t>(bars.size()))) continue;
        std::optional<std::array<double, 6>> settled;
        if (HasOpenPoint(states)) {
            if (!state) state.emplace(bars);
            settled = SettledPrices(w, *state);
        }

        ChartCount count;
        count.Degree = collection.MaxDepth - w.Level;
        count.TopCount = counts.empty();
        count.Name = w.s;
        PlacePoints(count, w, states, settled);
        for (const std::string& target : w.Targets) {
            try {
                count.Targets.push_back(ParseDouble(target));
            } catch (const ConversionError&) {
                // A target the scoring wrote always reads back; nothing to draw otherwise.
            }
        }
        counts.push_back(std::move(count));
    }
    return counts;
}

}  // namespace korvane
