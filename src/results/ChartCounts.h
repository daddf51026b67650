#pragma once
// The collected counts of a right click as the chart draws them: for each count its points
// with their labels, its degree, its pattern name, its targets and its invalidation levels.
// No Qt.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/PriceHistory.h"
#include "results/ExportPath.h"
#include "results/PrimaryCount.h"

namespace korvane {

struct ChartPoint {
    int Point = 0;         // 0..5
    std::int32_t Bar = 0;  // where the point lies; for an open point the bar of its extreme
    double Price = 0;
    bool Open = false;           // not pinned: the price is the one the scoring settled for it
    bool Top = false;            // higher than its neighbour in the count: its label goes above
    std::string Label;           // "0" for point 0, else the pattern's label of the wave ending here
    std::int32_t OpenUntil = 0;  // an open point's bar in the count: the wave runs on to it
    // An open start: the wave began before the stretch, so only the stretch's first bar is known.
    // It is drawn as a dashed lead-in from that bar (at its Low, or its High before a falling
    // wave) to the next point, with no mark and no label.
    bool LeadIn = false;
};

// A price level the running wave may reach, rounded to the series' digits.
struct ChartTarget {
    double Price = 0;
    bool Passed = false;  // the running wave has already reached beyond it
};

struct ChartCount {
    int Degree = 0;                    // MaxDepth - Level, as in the result file: the top count's is largest
    bool TopCount = false;             // the first collected count, the one the others subdivide
    bool Chosen = false;               // the count that was clicked (the top count when none of them was)
    std::string Name;                  // the pattern name
    std::vector<ChartPoint> Points;    // in point order
    std::vector<ChartTarget> Targets;  // above 0 only
    std::int32_t TargetStartBar = 0;   // where the running wave (open end) starts
    std::string RunningWave;           // the running wave's label; empty when every wave is complete
    std::optional<double> InvalidBelow;  // a Low below it breaks the count
    std::optional<double> InvalidAbove;  // a High above it breaks the count
    int Rank = 0;           // an alternate's place among its run's counts; 0 for a collected count
    double Confidence = 0;  // an alternate's scenario confidence (extended search)
};

// The counts of `collection.ExportList` in list order, read before the result file empties it.
// Points follow the count's formula: absent points are left out, an open point is placed at
// the bar of the extreme that re-scoring the record over `history` settles for it (left out
// when that cannot be had), an open start is a lead-in. A count that names a bar outside
// `history` is left out whole. A subdivision keeps only its points within the wave of the count
// above it that it subdivides (from that wave's start to its end, as the records have them).
// The count of node `chosen` is marked chosen; when it is not collected, the top count is.
std::vector<ChartCount> BuildChartCounts(const ExportCollection& collection, const PriceHistory& history,
                                         const TNode* chosen = nullptr);

// The alternates of `chosen` as the chart draws them over the primary: each leading count alone,
// without its subdivisions, as a top count of its own with its Rank and scenario confidence.
std::vector<ChartCount> AlternateChartCounts(const PrimaryAndAlternates& chosen, const PriceHistory& history);

// The bars a chart first shows of `count`: from its first point that is not a lead-in to its
// last point or the bar its open end runs on to, as {first, last}; {0, 0} without points.
std::pair<std::int32_t, std::int32_t> CountViewBars(const ChartCount& count);

// The count of `counts` marked chosen, else the first; nullptr when there is none.
const ChartCount* ChosenChartCount(const std::vector<ChartCount>& counts);

// Whether a chart showing `degrees` degrees draws `count`: the top count always, else the chosen
// count's degree and the degrees - 1 below it.
bool ShownAtDegrees(const ChartCount& count, const ChartCount& chosen, int degrees);

// The table of a count beside its chart, one row of four cells each (wave, start, end, state):
// a wave with its start and end point, each "yyyy.mm.dd hh:nn\nPRICE" (an open start
// "открыто\nдо yyyy.mm.dd hh:nn", the stretch's first bar), and "идёт" or "завершена"; then "Цель L" with the
// target price and "пройдена" when passed; then "Отмена" with a level and "ниже" or "выше". Prices have the
// series' digits; a bar outside `history` has no date.
std::vector<std::array<std::string, 4>> CountTableRows(const ChartCount& count, const PriceHistory& history);

}  // namespace korvane
