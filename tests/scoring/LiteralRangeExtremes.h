#pragma once
// The literal bar scan that RangeExtremesTable replaces, kept as the reference for the
// differential test and the benchmark.

#include <array>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

// Strict comparisons, so the earliest of equal extremes wins; a finish before the start leaves
// bar startBar alone.
inline std::array<double, 4> LiteralRangeExtremes(const std::vector<TBar>& bars, int startBar,
                                                  int finishBar) {
    double high = bars.at(static_cast<std::size_t>(startBar)).High;
    double low = bars.at(static_cast<std::size_t>(startBar)).Low;
    int highBar = startBar, lowBar = startBar;
    for (int i = startBar; i <= finishBar; ++i) {
        const TBar& bar = bars.at(static_cast<std::size_t>(i));
        if (bar.High > high) {
            high = bar.High;
            highBar = i;
        }
        if (bar.Low < low) {
            low = bar.Low;
            lowBar = i;
        }
    }
    return {high, static_cast<double>(highBar), low, static_cast<double>(lowBar)};
}

}  // namespace korvane
