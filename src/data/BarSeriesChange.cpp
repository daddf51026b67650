/*
 * Classifies a series read again by its length first and its bars second. CompareFollowedSeries
 * falls back on CompareSeries unless both series are history files.
 */
#include "data/BarSeriesChange.h"

#include <algorithm>

namespace korvane {

SeriesChange CompareSeries(const std::vector<TBar>& before, const std::vector<TBar>& after) {
    // This must come first: std::equal reads as many bars from `after` as `before` holds.
    if (after.size() < before.size()) return SeriesChange::Shrank;
    if (!std::equal(before.begin(), before.end(), after.begin())) return SeriesChange::Replaced;
    return after.size() == before.size() ? SeriesChange::Unchanged : SeriesChange::Appended;
}

SeriesChange CompareFollowedSeries(const PriceHistory& shown, const PriceHistory& read) {
    if (read.Format != PriceFileFormat::MetaTrader4History || shown.Format != read.Format)
        return CompareSeries(shown.Bars, read.Bars);
    if (read.Bars.size() < shown.Bars.size()) return SeriesChange::Shrank;
    // Leaves out the last shown bar, and guards the unsigned subtraction against an empty series.
    // With 5 bars shown and 6 read, the first 4 must match, and the result is Appended even if the
    // fifth differs.
    const std::size_t closed = shown.Bars.empty() ? 0 : shown.Bars.size() - 1;
    if (!std::equal(shown.Bars.begin(), shown.Bars.begin() + static_cast<std::ptrdiff_t>(closed),
                    read.Bars.begin()))
        return SeriesChange::Replaced;
    return read.Bars.size() == shown.Bars.size() ? SeriesChange::Unchanged : SeriesChange::Appended;
}

}  // namespace korvane
