/*
 * Compares neighbouring levels once, at construction, by merging their ascending bar lists and
 * recording the points that differ, with a running balance beside them. All steps share two flat
 * arrays, and a span per step says where its entries begin. A query then needs at most two binary
 * searches within one span and a subtraction of two balances, and does not decode a level.
 */
#include "swings/LevelChanges.h"

#include <algorithm>

namespace korvane {

LevelChanges::LevelChanges(const std::vector<SwingLevel>& levels) {
    if (levels.size() < 2) return;
    steps_.resize(levels.size());
    std::vector<std::int32_t> finer = levels[0].Bars();
    std::vector<std::int32_t> coarser;
    for (std::size_t k = 1; k < levels.size(); ++k) {
        coarser = levels[k].Bars();
        Span& span = steps_[k];
        span.First = static_cast<std::uint32_t>(bars_.size());
        span.GainedFirst = static_cast<std::uint32_t>(gained_.size());
        std::int32_t gained = 0;
        auto add = [&](std::int32_t bar, std::int32_t sign) {
            bars_.push_back(bar);
            // The balance is stored before this point's sign is added, so it covers just the
            // entries ahead of it.
            gained_.push_back(gained);
            gained += sign;
        };
        std::size_t i = 0;  // in the finer level, k - 1
        std::size_t j = 0;  // in the coarser level, k
        while (i < finer.size() || j < coarser.size()) {
            if (j == coarser.size() || (i < finer.size() && finer[i] < coarser[j])) {
                add(finer[i++], +1);
            } else if (i == finer.size() || coarser[j] < finer[i]) {
                add(coarser[j++], -1);
            } else {
                // The same bar: the same point only when it is of the same kind in both.
                if (levels[k - 1].Peak(static_cast<std::int32_t>(i)) !=
                    levels[k].Peak(static_cast<std::int32_t>(j))) {
                    // A peak facing a trough on one bar is entered twice, which counts as two
                    // changed points and a gain of zero.
                    add(coarser[j], -1);
                    add(finer[i], +1);
                }
                ++i;
                ++j;
            }
        }
        // The closing balance lets a range end after the last entry. Finer bars 2, 5, 9, 12
        // against coarser 2, 12 give entries 5, 9 and balances 0, 1, 2.
        gained_.push_back(gained);
        span.Count = static_cast<std::uint32_t>(bars_.size()) - span.First;
        if (span.Count > 0) {
            span.LowestBar = bars_[span.First];
            span.HighestBar = bars_.back();
        }
        // This level is the finer side of the next step, so it is not decoded again.
        finer.swap(coarser);
    }
    bars_.shrink_to_fit();
    gained_.shrink_to_fit();
}

LevelChanges::Step LevelChanges::Between(std::int32_t k, std::int32_t firstBar, std::int32_t lastBar) const {
    const Span& span = steps_[static_cast<std::size_t>(k)];
    if (lastBar < firstBar || lastBar < span.LowestBar || firstBar > span.HighestBar) return {};
    const std::int32_t* begin = bars_.data() + span.First;
    const std::int32_t* end = begin + span.Count;
    const std::int32_t* from = firstBar <= span.LowestBar ? begin : std::lower_bound(begin, end, firstBar);
    const std::int32_t* to = lastBar >= span.HighestBar ? end : std::upper_bound(from, end, lastBar);
    const std::int32_t* gained = gained_.data() + span.GainedFirst;
    return {static_cast<std::int32_t>(to - from), gained[to - begin] - gained[from - begin]};
}

std::size_t LevelChanges::MemoryBytes() const {
    return steps_.capacity() * sizeof(Span) + (bars_.capacity() + gained_.capacity()) * sizeof(std::int32_t);
}

}  // namespace korvane
