#pragma once
// The zigzag pass over the bars that every level of the swing pyramid comes from, written once
// for the plain pass over every bar and for the fast build's passes that skip quiet bars.

#include <cfloat>
#include <cstdint>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

// The reversal tests compare sums rounded to doubles; wider evaluation would change them.
static_assert(FLT_EVAL_METHOD == 0, "swing passes need double arithmetic without excess precision");

// Where a pass stands: rising from its last trough or falling from its last peak, with the
// extremes since.
struct ScanState {
    bool up = true;
    double curHigh = 0;
    std::int32_t hiIdx = 0;
    double curLow = 0;
    std::int32_t loIdx = 0;
};

// The Highs and Lows as the bars hold them.
class BarPrices {
public:
    explicit BarPrices(const std::vector<TBar>& bars)
        : bars_(bars.data()), size_(static_cast<std::int32_t>(bars.size())) {}
    std::int32_t Size() const { return size_; }
    double High(std::int32_t i) const { return bars_[i].High; }
    double Low(std::int32_t i) const { return bars_[i].Low; }

private:
    const TBar* bars_;
    std::int32_t size_;
};

// Runs the zigzag over the bars of `prices` (High(i), Low(i), Size()) from bar `from` on,
// handing each reversal to `onReversal(pointBar, pointValue, confirmingBar, peak)`, which
// returns true to stop the scan there. `nextEvent` may skip bars on which nothing happens.
// Adds the bars examined to `barsScanned`.
template <class Prices, class OnReversal, class NextEvent>
void Scan(const Prices& prices, ScanState s, std::int32_t from, double threshold, std::int64_t& barsScanned,
          OnReversal onReversal, NextEvent nextEvent) {
    const std::int32_t n = prices.Size();
    for (std::int32_t i = nextEvent(s, from, threshold); i < n; i = nextEvent(s, i + 1, threshold)) {
        ++barsScanned;
        if (s.up) {
            const double high = prices.High(i);
            if (high > s.curHigh) {
                s.curHigh = high;
                s.hiIdx = i;
            } else if (const double low = prices.Low(i); s.curHigh - threshold > low) {
                s.up = false;
                s.curLow = low;
                s.loIdx = i;
                if (onReversal(s.hiIdx, s.curHigh, i, true)) return;
            }
        } else {
            const double low = prices.Low(i);
            if (low < s.curLow) {
                s.curLow = low;
                s.loIdx = i;
            } else if (const double high = prices.High(i); s.curLow + threshold < high) {
                s.up = true;
                s.curHigh = high;
                s.hiIdx = i;
                if (onReversal(s.loIdx, s.curLow, i, false)) return;
            }
        }
    }
}

// Every bar, one after the other.
inline std::int32_t EveryBar(const ScanState&, std::int32_t i, double) {
    return i;
}

// The scan of a first pass: up from the first bar.
inline ScanState FirstBarState(const TBar& first) {
    return ScanState{true, first.High, 0, first.Low, 0};
}

}  // namespace korvane
