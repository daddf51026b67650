/*
 * Answers range queries from a few precomputed stretches instead of walking the bars. The
 * constructor fills three tables: from each block's start, to each block's end, and doubling
 * windows of whole blocks. A query then either scans inside one block or joins at most four ready
 * entries. The tables hold bar indexes only and prices are read back through them, so the price
 * vectors must be complete before the first merge. Merges pass the earlier stretch first, which is
 * what makes ties go to the earliest bar.
 */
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

RangeExtremesTable::WindowExtremes RangeExtremesTable::Earlier(WindowExtremes a, WindowExtremes b) const {
    // The strict comparisons let `b` win only when it is better, never when it is equal. High and
    // Low are decided separately, so the result may take one bar from each side.
    return {highs_[static_cast<std::size_t>(b.highBar)] > highs_[static_cast<std::size_t>(a.highBar)]
                ? b.highBar
                : a.highBar,
            lows_[static_cast<std::size_t>(b.lowBar)] < lows_[static_cast<std::size_t>(a.lowBar)] ? b.lowBar
                                                                                                  : a.lowBar};
}

RangeExtremesTable::WindowExtremes RangeExtremesTable::Scan(std::int32_t startBar,
                                                            std::int32_t finishBar) const {
    WindowExtremes extremes{startBar, startBar};
    // Queries scan only within one block, so this loop runs at most 31 times.
    for (std::int32_t i = startBar + 1; i <= finishBar; ++i) extremes = Earlier(extremes, {i, i});
    return extremes;
}

RangeExtremesTable::RangeExtremesTable(std::span<const TBar> bars) {
    const std::size_t n = bars.size();
    highs_.reserve(n);
    lows_.reserve(n);
    for (const TBar& bar : bars) {
        highs_.push_back(bar.High);
        lows_.push_back(bar.Low);
    }
    fromBlockStart_.resize(n);
    toBlockEnd_.resize(n);
    const std::size_t block = BlockSize;
    for (std::size_t i = 0; i < n; ++i) {
        const auto bar = static_cast<std::int32_t>(i);
        fromBlockStart_[i] =
            i % block == 0 ? WindowExtremes{bar, bar} : Earlier(fromBlockStart_[i - 1], {bar, bar});
    }
    // Runs backwards because each entry extends the one after it. The last bar also starts a
    // stretch, since the final block may be shorter than the others.
    for (std::size_t i = n; i-- > 0;) {
        const auto bar = static_cast<std::int32_t>(i);
        toBlockEnd_[i] = (i + 1) % block == 0 || i + 1 == n ? WindowExtremes{bar, bar}
                                                            : Earlier({bar, bar}, toBlockEnd_[i + 1]);
    }

    // Rounds up so that a partial last block counts: 70 bars give 3 blocks. Level 0 is then the
    // block-end entry of each block's first bar, which spans the whole block.
    const std::size_t blocks = (n + block - 1) / block;
    blockWindows_.reserve(blocks * static_cast<std::size_t>(std::bit_width(blocks)));
    for (std::size_t j = 0; j < blocks; ++j) blockWindows_.push_back(toBlockEnd_[j * block]);
    levelStart_.push_back(0);
    // Each level is built from the one below, so levels must be added in ascending order. With 3
    // blocks, level 1 holds blocks 0..1 and 1..2, and width 4 ends the loop.
    for (std::size_t width = 2, level = 1; width <= blocks; width *= 2, ++level) {
        levelStart_.push_back(blockWindows_.size());
        for (std::size_t j = 0; j + width <= blocks; ++j) {
            // The two halves of the window; on equal values the left half's (earlier) bar stays.
            blockWindows_.push_back(Earlier(blockWindows_[levelStart_[level - 1] + j],
                                            blockWindows_[levelStart_[level - 1] + j + width / 2]));
        }
    }
}

void RangeExtremesTable::FindRangeExtremes(std::int32_t startBar, std::int32_t finishBar,
                                           std::array<double, 4>& result) const {
    const std::int32_t n = BarCount();
    // A finish below the start is not checked, because it is replaced by the start just below. An
    // empty table rejects every query here.
    if (startBar < 0 || startBar >= n || (finishBar >= startBar && finishBar >= n)) {
        ThrowOutsideBars(startBar, finishBar, n);
    }
    if (finishBar < startBar) finishBar = startBar;
    const std::int32_t firstBlock = startBar / BlockSize;
    const std::int32_t lastBlock = finishBar / BlockSize;
    WindowExtremes extremes{};
    if (firstBlock == lastBlock) {
        extremes = Scan(startBar, finishBar);
    } else {
        // The rest of the first block, the whole blocks between, the start of the last block;
        // each part wins only with a strictly higher High or lower Low, so the earliest bar stays.
        extremes = toBlockEnd_[static_cast<std::size_t>(startBar)];
        // Neighbouring blocks have none between them; a count of 0 would give level -1.
        if (lastBlock - firstBlock > 1) {
            // Two windows of 2^level blocks cover the blocks between: one from the first, one up
            // to the last; the first holds the earliest bar whenever the two tie.
            const std::int32_t count = lastBlock - firstBlock - 1;
            // The largest power of two that fits. For bars 10..230 the blocks are 0 and 7, so 6
            // lie between: level 2, with windows 1..4 and 3..6. Their overlap is harmless, as
            // seeing a bar twice does not change an extreme.
            const int level = std::bit_width(static_cast<std::uint32_t>(count)) - 1;
            const std::size_t base = levelStart_[static_cast<std::size_t>(level)];
            const WindowExtremes a = blockWindows_[base + static_cast<std::size_t>(firstBlock + 1)];
            const WindowExtremes b =
                blockWindows_[base + static_cast<std::size_t>(lastBlock - (std::int32_t{1} << level))];
            extremes = Earlier(extremes, Earlier(a, b));
        }
        extremes = Earlier(extremes, fromBlockStart_[static_cast<std::size_t>(finishBar)]);
    }
    result[0] = highs_[static_cast<std::size_t>(extremes.highBar)];
    result[1] = extremes.highBar;
    result[2] = lows_[static_cast<std::size_t>(extremes.lowBar)];
    result[3] = extremes.lowBar;
}

}  // namespace korvane
