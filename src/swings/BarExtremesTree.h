#pragma once
// The highest High and lowest Low of aligned runs of bars, as a tree, so that a scan can jump
// to the next bar that makes a new extreme or a reversal instead of stepping over every bar in
// between: a long stretch of a random walk has only about its square root of new extremes.
// Its leaves are the bars' Highs and Lows side by side, and a scan reads them there: the leaf
// it jumps to has just been read, where the bar itself would be a miss in the cache. A node has
// eight children side by side, two cache lines, so that a walk up and down the tree reads few
// lines of memory, each a run of siblings that it scans in order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "data/PriceHistory.h"
#include "swings/SwingScan.h"

namespace korvane {

class BarExtremesTree {
public:
    explicit BarExtremesTree(const std::vector<TBar>& bars);

    // The lookups below stay in the header: a scan asks for every bar it stops at, and they
    // must inline into its loop.
    // The first bar from `from` on whose High is above `above` or whose Low is below `below`;
    // the number of bars when there is none.
    std::int32_t FirstBeyond(std::int32_t from, double above, double below) const {
        auto beyond = [&](const Node& node) { return node.high > above || node.low < below; };
        const std::vector<Node>& leaves = levels_.front();
        // The next few bars first: they lie side by side and often hold the answer.
        const std::int32_t nearEnd = std::min(end_, from + NearBars);
        for (std::int32_t i = from; i < nearEnd; ++i) {
            if (beyond(leaves[static_cast<std::size_t>(i)])) return i;
        }
        if (nearEnd >= end_) return end_;
        // Up while the rest of each run of siblings holds nothing, then down into the first
        // node that does, each time to its first child that does.
        auto node = static_cast<std::size_t>(nearEnd);
        std::size_t level = 0;
        for (;;) {
            const std::vector<Node>& nodes = levels_[level];
            const std::size_t groupEnd = (node / Fanout + 1) * Fanout;
            while (node < groupEnd && !beyond(nodes[node])) ++node;
            if (node < groupEnd) break;
            node = groupEnd / Fanout;
            if (++level == levels_.size() || node >= levels_[level].size()) return end_;
        }
        while (level > 0) {
            --level;
            node *= Fanout;
            while (!beyond(levels_[level][node])) ++node;
        }
        return static_cast<std::int32_t>(node);
    }

    // The next bar at which a scan in state `s` does something: in a rise, a higher High or a
    // Low below the peak less the threshold; in a fall, the mirror. The bounds are the very
    // sums the scan compares with.
    std::int32_t NextEvent(const ScanState& s, std::int32_t from, double threshold) const {
        if (!jumps_) return from;
        return s.up ? FirstBeyond(from, s.curHigh, s.curHigh - threshold)
                    : FirstBeyond(from, s.curLow + threshold, s.curLow);
    }

    std::int32_t Size() const { return end_; }
    double High(std::int32_t bar) const { return levels_.front()[static_cast<std::size_t>(bar)].high; }
    double Low(std::int32_t bar) const { return levels_.front()[static_cast<std::size_t>(bar)].low; }

private:
    static constexpr std::int32_t NearBars = 8;
    static constexpr std::size_t Fanout = 8;
    struct Node {
        double high;
        double low;
    };
    // Beyond the last bar: never qualifies.
    static constexpr Node Quiet{-std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::infinity()};

    static std::size_t Padded(std::size_t count) {
        return std::max<std::size_t>(1, (count + Fanout - 1) / Fanout) * Fanout;
    }

    std::int32_t end_;
    bool jumps_ = false;                     // whether the levels above the leaves are built
    std::vector<std::vector<Node>> levels_;  // the leaves first; node k's parent is node k / Fanout
};

}  // namespace korvane
