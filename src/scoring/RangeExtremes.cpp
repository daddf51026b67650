#include "scoring/RangeExtremes.h"

#include <bit>
#include <string>

#include "data/Errors.h"

namespace korvane {

RangeExtremesTable::RangeExtremesTable(std::span<const TBar> bars) {
    const std::size_t n = bars.size();
    highs_.reserve(n);
    lows_.reserve(n);
    for (const TBar& bar : bars) {
        highs_.push_back(bar.High);
        lows_.push_back(bar.Low);
    }
    for (std::size_t width = 1, level = 0; width <= n; width *= 2, ++level) {
        levelStart_.push_back(highBars_.size());
        const std::size_t count = n - width + 1;
        for (std::size_t i = 0; i < count; ++i) {
            if (level == 0) {
                highBars_.push_back(static_cast<std::int32_t>(i));
                lowBars_.push_back(static_cast<std::int32_t>(i));
                continue;
            }
            // The two halves of the window; on equal values the left half's (earlier) bar stays.
            const std::size_t left = levelStart_[level - 1] + i;
            const std::size_t right = left + width / 2;
            const std::int32_t hl = highBars_[left], hr = highBars_[right];
            const std::int32_t ll = lowBars_[left], lr = lowBars_[right];
            highBars_.push_back(highs_[hr] > highs_[hl] ? hr : hl);
            lowBars_.push_back(lows_[lr] < lows_[ll] ? lr : ll);
        }
    }
}

RangeExtremesTable::Windows RangeExtremesTable::Cover(std::int32_t startBar, std::int32_t finishBar) const {
    const std::int32_t n = BarCount();
    if (startBar < 0 || startBar >= n || (finishBar >= startBar && finishBar >= n)) {
        throw RangeError("bar range " + std::to_string(startBar) + ".." + std::to_string(finishBar) +
                         " outside the bars 0.." + std::to_string(n - 1));
    }
    if (finishBar < startBar) {
        finishBar = startBar;
    }
    const auto length = static_cast<std::uint32_t>(finishBar - startBar + 1);
    const int level = std::bit_width(length) - 1;
    return {level, startBar, finishBar - (std::int32_t{1} << level) + 1};
}

// The first window starts at the range's start, so it holds the earliest bar of the extreme
// whenever the two windows tie; hence the strict comparisons.
std::int32_t RangeExtremesTable::HighBar(const Windows& w) const {
    const std::size_t base = levelStart_[static_cast<std::size_t>(w.level)];
    const std::int32_t a = highBars_[base + static_cast<std::size_t>(w.first)];
    const std::int32_t b = highBars_[base + static_cast<std::size_t>(w.second)];
    return highs_[static_cast<std::size_t>(b)] > highs_[static_cast<std::size_t>(a)] ? b : a;
}

std::int32_t RangeExtremesTable::LowBar(const Windows& w) const {
    const std::size_t base = levelStart_[static_cast<std::size_t>(w.level)];
    const std::int32_t a = lowBars_[base + static_cast<std::size_t>(w.first)];
    const std::int32_t b = lowBars_[base + static_cast<std::size_t>(w.second)];
    return lows_[static_cast<std::size_t>(b)] < lows_[static_cast<std::size_t>(a)] ? b : a;
}

void RangeExtremesTable::FindRangeExtremes(std::int32_t startBar, std::int32_t finishBar,
                                           std::array<double, 4>& result) const {
    const Windows w = Cover(startBar, finishBar);
    const std::int32_t highBar = HighBar(w);
    const std::int32_t lowBar = LowBar(w);
    result[0] = highs_[static_cast<std::size_t>(highBar)];
    result[1] = highBar;
    result[2] = lows_[static_cast<std::size_t>(lowBar)];
    result[3] = lowBar;
}

}  // namespace korvane
