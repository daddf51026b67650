#include "data/BarSeriesChange.h"

#include <algorithm>

namespace korvane {

SeriesChange CompareSeries(const std::vector<TBar>& before, const std::vector<TBar>& after) {
    if (after.size() < before.size()) return SeriesChange::Shrank;
    if (!std::equal(before.begin(), before.end(), after.begin())) return SeriesChange::Replaced;
    return after.size() == before.size() ? SeriesChange::Unchanged : SeriesChange::Appended;
}

}  // namespace korvane
