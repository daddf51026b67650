#include "results/ChartCounts.h"

#include <algorithm>
#include <array>
#include <optional>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "results/CountLevels.h"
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

// The bar of `from`..`to` (either order) whose High (for a top) or Low reaches `price`: where an
// open point's settled extreme happened; `fallback` when none does.
std::int32_t ExtremeBar(const std::vector<TBar>& bars, std::int32_t from, std::int32_t to, double price,
                        bool top, std::int32_t fallback) {
    for (std::int32_t i = std::min(from, to); i <= std::max(from, to); ++i) {
        const TBar& bar = bars[static_cast<std::size_t>(i)];
        if ((top ? bar.High : bar.Low) == price) return i;
    }
    return fallback;
}

// The targets above 0, rounded to the series' digits, each marked when the market has passed it.
void PlaceTargets(ChartCount& count, const TWaves_5& w, const PriceHistory& history) {
    for (const std::optional<TargetLevel>& level : TargetLevelsOf(w, history)) {
        if (level) count.Targets.push_back(ChartTarget{level->Price, level->Passed});
    }
}

// The count's points in order, absent ones and open ones without a settled price left out (an
// open start is a lead-in and needs none); sets the start and the label of the running wave.
void PlacePoints(ChartCount& count, const TWaves_5& w, const std::array<std::int32_t, 6>& states,
                 const std::optional<std::array<double, 6>>& settled, const std::vector<TBar>& bars) {
    bool first = true;
    for (int k = 0; k <= LastPointOf(*w.WaveArr); ++k) {
        const auto point = static_cast<std::size_t>(k);
        if (states[point] == PointAbsent) continue;
        const bool open = states[point] == PointOpen;
        const bool leadIn = open && first && k < LastPointOf(*w.WaveArr);
        first = false;
        if (open && !settled && !leadIn) continue;
        ChartPoint chartPoint;
        chartPoint.Point = k;
        chartPoint.Bar = w.IWave[point];
        chartPoint.OpenUntil = w.IWave[point];
        chartPoint.Price = open ? (settled ? (*settled)[point] : 0) : w.VWave[point];
        chartPoint.Open = open;
        chartPoint.LeadIn = leadIn;
        chartPoint.Label = k == 0 ? std::string("0") : WaveLabel(*w.WaveArr, k);
        if (open && k > 0 && states[point - 1] == PointFixed) {
            count.TargetStartBar = w.IWave[point - 1];
            count.RunningWave = chartPoint.Label;
        }
        count.Points.push_back(std::move(chartPoint));
    }
    // A point is a top when it lies above its neighbour (the next one; the last point's is the
    // one before it). An open point's extreme lies between it and that neighbour.
    const std::size_t pointCount = count.Points.size();
    for (std::size_t i = 0; pointCount >= 2 && i < pointCount; ++i) {
        const ChartPoint& neighbour = count.Points[i + 1 < pointCount ? i + 1 : i - 1];
        ChartPoint& point = count.Points[i];
        point.Top = point.Price > neighbour.Price;
        if (point.Open && !point.LeadIn)
            point.Bar = ExtremeBar(bars, neighbour.Bar, point.Bar, point.Price, point.Top, point.Bar);
    }
    // The lead-in starts on the stretch's first bar, on the side its wave leaves from: points
    // alternate, so it is a top when the point after it is not.
    if (pointCount >= 2 && count.Points.front().LeadIn) {
        ChartPoint& start = count.Points.front();
        if (pointCount >= 3 || !settled) start.Top = !count.Points[1].Top;
        const TBar& bar = bars[static_cast<std::size_t>(start.Bar)];
        start.Price = start.Top ? bar.High : bar.Low;
    }
}

// The wave of `collected[index]`'s count that the count there subdivides, as {its start bar, its
// end bar}: the wave of the nearest count before it that chose it. Nothing for the top count.
std::optional<std::pair<std::int32_t, std::int32_t>> SubdividedWave(const std::vector<TNode*>& collected,
                                                                    std::size_t index) {
    const TNode* node = collected[index];
    for (std::size_t i = index; i-- > 0;) {
        const TNode* parent = collected[i];
        for (const TNode* position : parent->Child) {
            if (position->Child.empty()) continue;
            const auto select = static_cast<std::size_t>(std::max(position->Select, 0));
            if (select >= position->Child.size() || position->Child[select] != node) continue;
            const auto wave = static_cast<std::size_t>(position->WaveNumber());
            if (wave < 1 || wave > 5) return std::nullopt;
            return std::minmax(parent->Ptr->IWave[wave - 1], parent->Ptr->IWave[wave]);
        }
    }
    return std::nullopt;
}

// The chart's count of record `w`, or nothing when it does not read or names a bar outside
// `history`; `state` is built once, and only when an open point needs it.
std::optional<ChartCount> ChartCountOf(const TWaves_5& w, const PriceHistory& history,
                                       std::optional<EvaluationState>& state) {
    std::array<std::int32_t, 6> states;
    try {
        states = PointStatesOf(w.Formula);
    } catch (const KorvaneError&) {
        return std::nullopt;
    }
    if (!PointsInBars(w, states, static_cast<std::int32_t>(history.Bars.size()))) return std::nullopt;
    ChartCount count;
    std::optional<std::array<double, 6>> settled;
    if (HasOpenPoint(states)) {
        if (!state) state.emplace(history.Bars);
        settled = SettledPrices(w, *state);
        if (const std::optional<TInvalidation> levels = InvalidationLevelsOf(w, *state)) {
            count.InvalidBelow = levels->Below;
            count.InvalidAbove = levels->Above;
        }
    }
    count.Name = w.s;
    PlacePoints(count, w, states, settled, history.Bars);
    PlaceTargets(count, w, history);
    return count;
}

}  // namespace

std::vector<ChartCount> BuildChartCounts(const ExportCollection& collection, const PriceHistory& history,
                                         const TNode* chosen) {
    std::vector<ChartCount> counts;
    std::optional<EvaluationState> state;
    const std::vector<TNode*>& collected = collection.ExportList;
    for (std::size_t i = 0; i < collected.size(); ++i) {
        const TNode* node = collected[i];
        const TWaves_5& w = *node->Ptr;
        std::optional<ChartCount> count = ChartCountOf(w, history, state);
        if (!count) continue;
        // A subdivision is drawn within its wave alone.
        if (const auto wave = SubdividedWave(collected, i)) {
            std::erase_if(count->Points, [&](const ChartPoint& point) {
                return point.Bar < wave->first || point.Bar > wave->second;
            });
        }
        count->Degree = collection.MaxDepth - w.Level;
        count->TopCount = counts.empty();
        count->Chosen = node == chosen;
        counts.push_back(std::move(*count));
    }
    const bool chosenFound =
        std::any_of(counts.begin(), counts.end(), [](const ChartCount& count) { return count.Chosen; });
    if (!chosenFound && !counts.empty()) counts.front().Chosen = true;
    return counts;
}

std::vector<ChartCount> AlternateChartCounts(const PrimaryAndAlternates& chosen,
                                             const PriceHistory& history) {
    std::vector<ChartCount> counts;
    std::optional<EvaluationState> state;
    for (const RankedCount& alternate : chosen.Alternates) {
        std::optional<ChartCount> count = ChartCountOf(*alternate.Count->Ptr, history, state);
        if (!count) continue;
        count->TopCount = true;
        count->Rank = alternate.Rank;
        count->Name = alternate.Count->Text + " " + alternate.Count->Ptr->Formula;
        count->Confidence = alternate.ScenarioConfidence;
        counts.push_back(std::move(*count));
    }
    return counts;
}

std::pair<std::int32_t, std::int32_t> CountViewBars(const ChartCount& count) {
    std::optional<std::pair<std::int32_t, std::int32_t>> bars;
    for (const ChartPoint& point : count.Points) {
        if (point.LeadIn) continue;
        const auto [low, high] = std::minmax({point.Bar, point.OpenUntil});
        bars =
            bars ? std::pair(std::min(bars->first, low), std::max(bars->second, high)) : std::pair(low, high);
    }
    if (!bars && !count.Points.empty()) bars = std::pair(count.Points.front().Bar, count.Points.back().Bar);
    return bars.value_or(std::pair(0, 0));
}

const ChartCount* ChosenChartCount(const std::vector<ChartCount>& counts) {
    const auto chosen =
        std::find_if(counts.begin(), counts.end(), [](const ChartCount& c) { return c.Chosen; });
    if (chosen != counts.end()) return &*chosen;
    return counts.empty() ? nullptr : &counts.front();
}

bool ShownAtDegrees(const ChartCount& count, const ChartCount& chosen, int degrees) {
    return count.TopCount || (count.Degree <= chosen.Degree && count.Degree > chosen.Degree - degrees);
}

std::vector<std::array<std::string, 4>> CountTableRows(const ChartCount& count, const PriceHistory& history) {
    const auto price = [&history](double value) { return FormatPrice(value, history.PriceDigits); };
    const auto date = [&history](std::int32_t bar) {
        if (bar < 0 || bar >= static_cast<std::int32_t>(history.Bars.size())) return std::string();
        return FormatDateTime(history.Bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
    };
    const auto point = [&](const ChartPoint& at) {
        return at.LeadIn ? "открыто\nдо " + date(at.Bar) : date(at.Bar) + "\n" + price(at.Price);
    };
    std::vector<std::array<std::string, 4>> rows;
    for (std::size_t i = 1; i < count.Points.size(); ++i) {
        const ChartPoint& from = count.Points[i - 1];
        const ChartPoint& to = count.Points[i];
        rows.push_back({to.Label, point(from), point(to), to.Open ? "идёт" : "завершена"});
    }
    for (const ChartTarget& target : count.Targets)
        rows.push_back(
            {"Цель " + count.RunningWave, "", price(target.Price), target.Passed ? "пройдена" : ""});
    if (count.InvalidBelow) rows.push_back({"Отмена", "", price(*count.InvalidBelow), "ниже"});
    if (count.InvalidAbove) rows.push_back({"Отмена", "", price(*count.InvalidAbove), "выше"});
    return rows;
}

}  // namespace korvane
