#pragma once
// Highest High and lowest Low over a stretch of bars, answered in constant time. The table is
// built once per run; the scoring asks it five times for every candidate, so a query must not
// cost more for a wave that spans more bars. Bars are grouped in blocks: each bar knows the
// extremes from its block's start up to it and from it to its block's end, and a doubling table
// covers runs of whole blocks, so a million bars take tens of megabytes, not hundreds.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

class RangeExtremesTable {
public:
    // Copies the Highs and Lows of `bars` and builds the table: O(n) time and memory.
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
    // Bars per block; a stretch within one block is scanned.
    static constexpr std::int32_t BlockSize = 32;

    // The earliest bars of the highest High and of the lowest Low of one stretch, side by side
    // so that a query reads each stretch's entry once.
    struct WindowExtremes {
        std::int32_t highBar;
        std::int32_t lowBar;
    };

    // The extremes of `a` and `b`, where `a` lies before `b`: on equal values, `a`'s bar.
    WindowExtremes Earlier(WindowExtremes a, WindowExtremes b) const;
    // Scans bars startBar..finishBar.
    WindowExtremes Scan(std::int32_t startBar, std::int32_t finishBar) const;

    std::vector<double> highs_;
    std::vector<double> lows_;
    std::vector<WindowExtremes> fromBlockStart_;  // bar i: its block's start .. i
    std::vector<WindowExtremes> toBlockEnd_;      // bar i: i .. its block's end
    // Level k, entry j: the extremes of blocks j .. j + 2^k - 1. Level k starts at levelStart_[k].
    std::vector<WindowExtremes> blockWindows_;
    std::vector<std::size_t> levelStart_;
};

}  // namespace korvane
