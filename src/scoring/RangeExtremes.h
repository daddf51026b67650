#pragma once
// Highest High and lowest Low over a stretch of bars, answered in constant time. The table is
// built once per run; the scoring asks it five times for every candidate, so a query must not
// cost more for a wave that spans more bars.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

class RangeExtremesTable {
public:
    // Copies the Highs and Lows of `bars` and builds the table: O(n log n) time and memory.
    explicit RangeExtremesTable(std::span<const TBar> bars);

    // Result[0] = the highest High of bars startBar..finishBar inclusive, Result[1] = the index
    // of the earliest bar that has it, Result[2] = the lowest Low, Result[3] = the index of the
    // earliest bar that has it (indexes as doubles). When finishBar < startBar the results
    // describe bar startBar alone. Throws RangeError when startBar, or finishBar when it is not
    // below startBar, lies outside the bars.
    void FindRangeExtremes(std::int32_t startBar, std::int32_t finishBar,
                           std::array<double, 4>& result) const;

    std::int32_t BarCount() const { return static_cast<std::int32_t>(highs_.size()); }

private:
    // Checks the arguments and returns the query's two overlapping windows of 2^level bars
    // starting at `first` and `second`.
    struct Windows {
        int level;
        std::int32_t first;
        std::int32_t second;
    };
    Windows Cover(std::int32_t startBar, std::int32_t finishBar) const;
    std::int32_t HighBar(const Windows& w) const;
    std::int32_t LowBar(const Windows& w) const;

    std::vector<double> highs_;
    std::vector<double> lows_;
    // Level k, entry i: the earliest bar of the highest High (lowest Low) among bars
    // i .. i + 2^k - 1. Level k starts at levelStart_[k] in the flat arrays.
    std::vector<std::int32_t> highBars_;
    std::vector<std::int32_t> lowBars_;
    std::vector<std::size_t> levelStart_;
};

}  // namespace korvane
