#include "swings/PyramidBuilder.h"

#include <algorithm>
#include <cmath>

namespace korvane {

std::int64_t PyramidBuilder::ReversalLimit(bool peak, double extreme, std::int32_t confirm,
                                           std::int64_t L) const {
    // The reversal test of a peak, "extreme - threshold > Low" on the confirming bar, and a
    // trough's, "extreme + threshold < High", hold for every threshold below some bound and
    // fail above it. The bound is searched for, starting from the margin's own estimate and
    // judged by the very expressions of the pass, so that rounding cannot mislead it.
    // The confirming bar's prices from the tree's leaves, which the scan has just read.
    const double high = extremes_.High(confirm);
    const double low = extremes_.Low(confirm);
    auto holds = [&](std::int64_t multiple) {
        const double threshold = pyramid_.Threshold(multiple);
        return peak ? extreme - threshold > low : extreme + threshold < high;
    };

    const double margin = peak ? extreme - low : high - extreme;
    const double estimate = std::ceil(margin / pyramid_.priceStep_);
    std::int64_t guess = estimate < static_cast<double>(SwingPyramid::MaxThresholdMultiple)
                             ? static_cast<std::int64_t>(estimate)
                             : SwingPyramid::MaxThresholdMultiple;
    guess = std::max(guess, L + 1);

    // Invariant once bracketed: holds(lo), !holds(hi).
    std::int64_t lo = L;
    std::int64_t hi = 0;
    if (holds(guess)) {
        lo = guess;
        for (std::int64_t delta = 1;; delta *= 2) {
            if (lo == SwingPyramid::MaxThresholdMultiple) return SwingPyramid::MaxThresholdMultiple + 1;
            hi = std::min(lo + delta, SwingPyramid::MaxThresholdMultiple);
            if (!holds(hi)) break;
            lo = hi;
        }
    } else {
        hi = guess;
        std::int64_t delta = 1;
        while (hi - delta > lo && !holds(hi - delta)) {
            hi -= delta;
            delta *= 2;
        }
        lo = std::max(lo, hi - delta);
    }
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (holds(mid) ? lo : hi) = mid;
    }
    return hi;
}

std::int32_t PyramidBuilder::AddNode(std::int32_t bar, double value, std::int32_t confirm, bool peak,
                                     std::int64_t L, std::int32_t prev) {
    const auto id = static_cast<std::int32_t>(nodes_.size());
    const std::int64_t limit = ReversalLimit(peak, value, confirm, L);
    const std::int32_t position = prev == -1 ? 0 : nodes_[prev].position + 1;
    nodes_.push_back(SwingNode{bar, value, confirm, peak, true, limit, position, prev, -1});
    ++pointCount_;
    (prev == -1 ? firstNode_ : nodes_[prev].next) = id;
    pending_.push_back(PendingReversal{limit, confirm, id});
    std::push_heap(pending_.begin(), pending_.end(), std::greater<>());
    return id;
}

std::int64_t PyramidBuilder::NextLimit() {
    while (!pending_.empty() && !nodes_[pending_.front().node].alive) {
        std::pop_heap(pending_.begin(), pending_.end(), std::greater<>());
        pending_.pop_back();
    }
    return pending_.empty() ? SwingPyramid::MaxThresholdMultiple + 1 : pending_.front().limit;
}

void PyramidBuilder::Resume(std::int32_t node, std::int64_t L) {
    // The pass at L follows the old path up to this point's confirming bar, where the
    // reversal no longer happens. Old points confirmed before the new path's next reversal
    // are gone. Once both paths reverse on the same bar in the same direction, they are in
    // the same state, and the old rest holds as it is.
    const SwingNode start = nodes_[node];
    std::int32_t prev = start.prev;
    std::int32_t old = node;
    bool rejoined = false;
    removedBars_.clear();
    addedBars_.clear();
    auto remove = [&](std::int32_t id) {
        nodes_[id].alive = false;
        removedBars_.push_back(nodes_[id].bar);
        --pointCount_;
    };
    Scan(
        extremes_, ScanState{start.peak, start.value, start.bar, start.value, start.bar}, start.confirm,
        pyramid_.Threshold(L), barsScanned_,
        [&](std::int32_t bar, double value, std::int32_t confirm, bool peak) {
            for (; old != -1 && nodes_[old].confirm < confirm; old = nodes_[old].next) remove(old);
            const std::int32_t id = AddNode(bar, value, confirm, peak, L, prev);
            addedBars_.push_back(bar);
            prev = id;
            if (old != -1 && nodes_[old].confirm == confirm && nodes_[old].peak == peak) {
                remove(old);
                const std::int32_t rest = nodes_[old].next;
                nodes_[id].next = rest;
                if (rest != -1) nodes_[rest].prev = id;
                rejoined = true;
            }
            return rejoined;
        },
        SkipQuietBars());
    if (!rejoined) {
        for (; old != -1; old = nodes_[old].next) remove(old);
        (prev == -1 ? firstNode_ : nodes_[prev].next) = -1;
    }

    // Unless the stretch redone has other bar numbers than the one it replaced, the level is
    // the same as before or, cut short at the end, a prefix of it: neither is stored.
    const bool atEnd = (prev == -1 ? firstNode_ : nodes_[prev].next) == -1;
    const bool cutShort = atEnd && addedBars_.size() < removedBars_.size() &&
                          std::equal(addedBars_.begin(), addedBars_.end(), removedBars_.begin());
    if (addedBars_ != removedBars_ && !cutShort) pointsChanged_ = true;
}

void PyramidBuilder::Compact() {
    std::vector<SwingNode> live;
    live.reserve(static_cast<std::size_t>(pointCount_));
    pending_.clear();
    for (std::int32_t id = firstNode_; id != -1; id = nodes_[id].next) {
        const auto newId = static_cast<std::int32_t>(live.size());
        live.push_back(nodes_[id]);
        live.back().prev = newId - 1;
        live.back().next = newId + 1;
        pending_.push_back(PendingReversal{live.back().limit, live.back().confirm, newId});
    }
    if (!live.empty()) live.back().next = -1;
    firstNode_ = live.empty() ? -1 : 0;
    nodes_.swap(live);
    std::make_heap(pending_.begin(), pending_.end(), std::greater<>());
}

std::int32_t PyramidBuilder::CopyPointsToScratch(std::int32_t afterNode, std::int32_t from) {
    std::int32_t m = from;
    for (std::int32_t id = afterNode == -1 ? firstNode_ : nodes_[afterNode].next; id != -1;
         id = nodes_[id].next) {
        nodes_[id].position = m;
        scratchBars_[static_cast<std::size_t>(m)] = nodes_[id].bar;
        ++m;
    }
    return m;
}

void PyramidBuilder::StoreIfNew(std::int32_t m, std::int32_t knownEqual, std::int64_t L,
                                const std::function<void(std::int64_t)>& stored) {
    if (m <= 0) return;
    if (!levels_.empty()) {
        // Only bar numbers count; a prefix of the last level is not a new level.
        const std::vector<std::int32_t>& last = lastStoredBars_;
        const auto common = static_cast<std::int32_t>(std::min<std::size_t>(last.size(), m));
        const bool samePrefix =
            knownEqual >= common ||
            std::equal(last.begin() + knownEqual, last.begin() + common, scratchBars_.begin() + knownEqual);
        if (samePrefix && common == m) return;
    }
    // The prices need not be kept: each is its bar's High or Low, by the point's place.
    levels_.emplace_back(scratchBars_.data(), m);
    lastStoredBars_.assign(scratchBars_.begin(), scratchBars_.begin() + m);
    multiples_.push_back(L);
    stored(L);
}

void PyramidBuilder::WholePass(std::int64_t L) {
    if (bars_.empty()) return;
    std::int32_t last = -1;
    auto add = [&](std::int32_t bar, double value, std::int32_t confirm, bool peak) {
        last = AddNode(bar, value, confirm, peak, L, last);
        return false;
    };
    // At the finest threshold nearly every bar does something; higher up, most are skipped.
    if (L == 1) {
        Scan(BarPrices(bars_), FirstBarState(bars_.front()), 1, pyramid_.Threshold(L), barsScanned_, add,
             EveryBar);
    } else {
        Scan(extremes_, FirstBarState(bars_.front()), 1, pyramid_.Threshold(L), barsScanned_, add,
             SkipQuietBars());
    }
}

bool PyramidBuilder::LadderEnds(std::int64_t L) {
    const bool endsLadder = pointCount_ <= 2 || static_cast<std::int32_t>(levels_.size()) == capacity_;
    if (L >= 2 && endsLadder) {
        lastMultiple_ = L;
        return true;
    }
    const std::int64_t next = NextLimit();
    // The ladder's end is tested from L = 2 on; a pass at 2 equal to the first one would
    // store nothing and end it.
    if (L == 1 && endsLadder && next > 2) {
        lastMultiple_ = 2;
        return true;
    }
    if (next > SwingPyramid::MaxThresholdMultiple) {
        lastMultiple_ = SwingPyramid::MaxThresholdMultiple;
        return true;
    }
    return false;
}

void PyramidBuilder::RedoFailingReversals(std::int64_t L) {
    while (NextLimit() == L) {
        const std::int32_t node = pending_.front().node;
        std::pop_heap(pending_.begin(), pending_.end(), std::greater<>());
        pending_.pop_back();
        Resume(node, L);
    }
}

void PyramidBuilder::Climb(std::int64_t from, std::int64_t until,
                           const std::function<void(std::int64_t)>& stored, std::stop_token stop) {
    scratchBars_.resize(bars_.size());
    std::int64_t L = from;
    WholePass(L);
    ++passesMade_;
    // After every pass the scratch arrays mirror the points, and these are the last stored
    // level or a prefix of it; so only a pass whose bar numbers changed can give a new level,
    // and only from the first point it redid.
    pointsChanged_ = true;
    std::int32_t changedAfter = -1;  // the last point before the first one redone
    std::int32_t changedFrom = 0;    // its position + 1
    for (;;) {
        if (pointsChanged_) {
            StoreIfNew(CopyPointsToScratch(changedAfter, changedFrom), changedFrom, L, stored);
            pointsChanged_ = false;
        }
        if (LadderEnds(L)) {
            ended_ = true;
            return;
        }
        if (nodes_.size() > 2 * static_cast<std::size_t>(pointCount_) + 64) Compact();
        L = NextLimit();
        if (L >= until || stop.stop_requested()) {
            nextMultiple_ = L;
            return;
        }
        ++passesMade_;
        changedAfter = nodes_[pending_.front().node].prev;
        changedFrom = nodes_[pending_.front().node].position;
        RedoFailingReversals(L);
    }
}

}  // namespace korvane
