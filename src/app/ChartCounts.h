#pragma once
// The collected counts of a right click as the chart draws them: for each count its points
// with their labels, its degree, its pattern name and its targets. No Qt.

#include <cstdint>
#include <string>
#include <vector>

#include "data/PriceHistory.h"
#include "results/ExportPath.h"

namespace korvane {

struct ChartPoint {
    int Point = 0;  // 0..5
    std::int32_t Bar = 0;
    double Price = 0;
    bool Open = false;  // not pinned: the price is the one the scoring settled for it
    bool Top = false;   // higher than its neighbour in the count: its label goes above
    std::string Label;  // "0" for point 0, else the pattern's label of the wave ending here
};

struct ChartCount {
    int Degree = 0;                  // MaxDepth - Level, as in the result file: the top count's is largest
    bool TopCount = false;           // the first collected count, the one the others subdivide
    std::string Name;                // the pattern name
    std::vector<ChartPoint> Points;  // in point order
    std::vector<double> Targets;
    std::int32_t TargetStartBar = 0;  // where the running wave (open end) starts
};

// The counts of `collection.ExportList` in list order, read before the result file empties it.
// Points follow the count's formula: absent points are left out, an open point is placed at its
// bar with the price that re-scoring the record over `bars` settles for it (left out when that
// cannot be had). A count that names a bar outside `bars` (the bars were replaced since its run)
// is left out whole.
std::vector<ChartCount> BuildChartCounts(const ExportCollection& collection, const std::vector<TBar>& bars);

}  // namespace korvane
