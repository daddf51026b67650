#include "run/Bootstrap.h"

#include <algorithm>
#include <limits>

namespace korvane {

std::vector<BarChange> BarChangesOf(std::span<const TBar> bars) {
    std::vector<BarChange> changes;
    for (std::size_t i = 1; i < bars.size(); ++i) {
        const double previous = bars[i - 1].Close;
        changes.push_back({bars[i].High - previous, bars[i].Low - previous, bars[i].Close - previous});
    }
    return changes;
}

std::vector<BootstrapBlock> BootstrapBlocks(std::size_t changeCount, int length, int meanBlockLength,
                                            std::uint64_t seed) {
    SplitMix random(seed);
    // A new block when a draw falls below this: integers only, so every platform agrees.
    const std::uint64_t newBlockBelow =
        std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(std::max(meanBlockLength, 1));
    std::vector<BootstrapBlock> blocks;
    for (int i = 0; i < length; ++i) {
        // A mean of 1 starts a block at every change without a draw, so its walks stay those
        // of the plain random walk.
        if (blocks.empty() || meanBlockLength <= 1 || random.Next() < newBlockBelow) {
            blocks.push_back({random.Next() % changeCount, 0});
        }
        ++blocks.back().Length;
    }
    return blocks;
}

std::vector<TBar> BootstrapWalk(std::span<const BarChange> changes, double start, int length,
                                int meanBlockLength, std::uint64_t seed) {
    std::vector<TBar> walk;
    walk.reserve(static_cast<std::size_t>(std::max(length, 0)));
    double close = start;
    for (const BootstrapBlock& block : BootstrapBlocks(changes.size(), length, meanBlockLength, seed)) {
        for (int k = 0; k < block.Length; ++k) {
            const BarChange& change = changes[(block.First + static_cast<std::size_t>(k)) % changes.size()];
            TBar& bar = walk.emplace_back();
            bar.Open = close;
            bar.High = close + change.High;
            bar.Low = close + change.Low;
            close += change.Close;
            bar.Close = close;
        }
    }
    return walk;
}

}  // namespace korvane
