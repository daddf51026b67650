#include "scoring/RangeExtremes.h"

#include <bit>
#include <string>

#include "data/Errors.h"

namespace korvane {
namespace {

[[noreturn]] void ThrowOutsideBars(std::int32_t startBar, std::int32_t finishBar, std::int32_t count) {
    throw RangeError("bar range " + std::to_string(startBar) + ".." + std::to_string(finishBar) +
                     " outside the bars 0.." + std::to_string(count - 1));
}

}  // namespace

RangeExtremesTable::RangeExtremesTable(std::span<const TBar> bars) {
    const std::size_t n = bars.size();
    highs_.reserve(n);
    lows_.reserve(n);
    for (const TBar& bar : bars) {
        highs_.push_back(bar.High);
        lows_.push_back(bar.Low);
    }
    for (std::size_t i = 0; i < n; ++i) {
        windows_.push_back({static_cast<std::int32_t>(i), static_cast<std::int32_t>(i)});
    }
    levelStart_.push_back(0);
    for (std::size_t width = 2, level = 1; width <= n; width *= 2, ++level) {
        levelStart_.push_back(windows_.size());
        for (std::size_t i = 0; i + width <= n; ++i) {
            // The two halves of the window; on equal values the left half's (earlier) bar stays.
            const WindowExtremes left = windows_[levelStart_[level - 1] + i];
            const WindowExtremes right = windows_[levelStart_[level - 1] + i + width / 2];
            windows_.push_back(
                {highs_[static_cast<std::size_t>(right.highBar)] >
                         highs_[static_cast<std::size_t>(left.highBar)]
                     ? right.highBar
                     : left.highBar,
                 lows_[static_cast<std::size_t>(right.lowBar)] < lows_[static_cast<std::size_t>(left.lowBar)]
                     ? right.lowBar
                     : left.lowBar});
        }
    }
}

void RangeExtremesTable::FindRangeExtremes(std::int32_t startBar, std::int32_t finishBar,
                                           std::array<double, 4>& result) const {
    const std::int32_t n = BarCount();
    if (startBar < 0 || startBar >= n || (finishBar >= startBar && finishBar >= n)) {
        ThrowOutsideBars(startBar, finishBar, n);
    }
    if (finishBar < startBar) finishBar = startBar;
    // Two windows of 2^level bars cover the range: one from its start, one up to its finish.
    const int level = std::bit_width(static_cast<std::uint32_t>(finishBar - startBar + 1)) - 1;
    const std::size_t base = levelStart_[static_cast<std::size_t>(level)];
    const WindowExtremes a = windows_[base + static_cast<std::size_t>(startBar)];
    const WindowExtremes b =
        windows_[base + static_cast<std::size_t>(finishBar - (std::int32_t{1} << level) + 1)];
    // The first window holds the earliest bar of the extreme whenever the two tie.
    const double highA = highs_[static_cast<std::size_t>(a.highBar)];
    const double highB = highs_[static_cast<std::size_t>(b.highBar)];
    const double lowA = lows_[static_cast<std::size_t>(a.lowBar)];
    const double lowB = lows_[static_cast<std::size_t>(b.lowBar)];
    const bool laterHigh = highB > highA;
    const bool laterLow = lowB < lowA;
    result[0] = laterHigh ? highB : highA;
    result[1] = laterHigh ? b.highBar : a.highBar;
    result[2] = laterLow ? lowB : lowA;
    result[3] = laterLow ? b.lowBar : a.lowBar;
}

}  // namespace korvane
