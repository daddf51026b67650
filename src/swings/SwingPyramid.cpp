#include "swings/SwingPyramid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace korvane {

// The reversal tests compare sums rounded to doubles; wider evaluation would change them.
static_assert(FLT_EVAL_METHOD == 0, "swing passes need double arithmetic without excess precision");

SwingPyramid::SwingPyramid(const std::vector<TBar>& bars, int priceDigits)
    : bars_(&bars), priceStep_(1.0 / std::pow(10.0, priceDigits)) {}

template <class OnReversal>
void SwingPyramid::Scan(ScanState s, std::int32_t from, double threshold, OnReversal onReversal) {
    const TBar* bars = bars_->data();
    const auto n = static_cast<std::int32_t>(bars_->size());
    std::int32_t i = from;
    for (; i < n; ++i) {
        const TBar& bar = bars[i];
        if (s.up) {
            if (bar.High > s.curHigh) {
                s.curHigh = bar.High;
                s.hiIdx = i;
            } else if (s.curHigh - threshold > bar.Low) {
                s.up = false;
                s.curLow = bar.Low;
                s.loIdx = i;
                if (onReversal(s.hiIdx, s.curHigh, i, true)) break;
            }
        } else {
            if (bar.Low < s.curLow) {
                s.curLow = bar.Low;
                s.loIdx = i;
            } else if (s.curLow + threshold < bar.High) {
                s.up = true;
                s.curHigh = bar.High;
                s.hiIdx = i;
                if (onReversal(s.loIdx, s.curLow, i, false)) break;
            }
        }
    }
    barsScanned_ += std::min(i + 1, n) - from;
}

std::int32_t SwingPyramid::BuildSwingLevel(std::int64_t L) {
    const std::size_t n = bars_->size();
    zigZagValues_.resize(n);
    zigZagIndexes_.resize(n);
    if (n == 0) return 0;  // no first bar to start from
    const TBar& first = bars_->front();
    std::int32_t m = 0;
    Scan(ScanState{true, first.High, 0, first.Low, 0}, 1, Threshold(L),
         [&](std::int32_t bar, double value, std::int32_t, bool) {
             zigZagIndexes_[m] = bar;
             zigZagValues_[m] = value;
             ++m;
             return false;
         });
    return m;
}

std::int64_t SwingPyramid::ReversalLimit(bool peak, double extreme, std::int32_t confirm,
                                         std::int64_t L) const {
    // The reversal test of a peak, "extreme - threshold > Low" on the confirming bar, and a
    // trough's, "extreme + threshold < High", hold for every threshold below some bound and
    // fail above it. The bound is searched for, starting from the margin's own estimate and
    // judged by the very expressions of the pass, so that rounding cannot mislead it.
    const TBar& bar = (*bars_)[confirm];
    auto holds = [&](std::int64_t multiple) {
        const double threshold = Threshold(multiple);
        return peak ? extreme - threshold > bar.Low : extreme + threshold < bar.High;
    };

    const double margin = peak ? extreme - bar.Low : bar.High - extreme;
    const double estimate = std::ceil(margin / priceStep_);
    std::int64_t guess = estimate < static_cast<double>(MaxThresholdMultiple)
                             ? static_cast<std::int64_t>(estimate)
                             : MaxThresholdMultiple;
    guess = std::max(guess, L + 1);

    // Invariant once bracketed: holds(lo), !holds(hi).
    std::int64_t lo = L;
    std::int64_t hi = 0;
    if (holds(guess)) {
        lo = guess;
        for (std::int64_t delta = 1;; delta *= 2) {
            if (lo == MaxThresholdMultiple) return MaxThresholdMultiple + 1;
            hi = std::min(lo + delta, MaxThresholdMultiple);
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

std::int32_t SwingPyramid::AddNode(std::int32_t bar, double value, std::int32_t confirm, bool peak,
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

std::int64_t SwingPyramid::NextLimit() {
    while (!pending_.empty() && !nodes_[pending_.front().node].alive) {
        std::pop_heap(pending_.begin(), pending_.end(), std::greater<>());
        pending_.pop_back();
    }
    return pending_.empty() ? MaxThresholdMultiple + 1 : pending_.front().limit;
}

void SwingPyramid::Resume(std::int32_t node, std::int64_t L) {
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
    Scan(ScanState{start.peak, start.value, start.bar, start.value, start.bar}, start.confirm, Threshold(L),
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
         });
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

void SwingPyramid::Compact() {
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

std::int32_t SwingPyramid::CopyPointsToScratch(std::int32_t afterNode, std::int32_t from) {
    std::int32_t m = from;
    for (std::int32_t id = afterNode == -1 ? firstNode_ : nodes_[afterNode].next; id != -1;
         id = nodes_[id].next) {
        nodes_[id].position = m;
        zigZagIndexes_[m] = nodes_[id].bar;
        zigZagValues_[m] = nodes_[id].value;
        ++m;
    }
    return m;
}

void SwingPyramid::StoreIfNew(std::int32_t m, std::int32_t knownEqual, std::int64_t L,
                              SwingProgress* progress) {
    if (m <= 0) return;
    if (!zigZagLevels_.empty()) {
        // Only bar numbers count; a prefix of the last level is not a new level.
        const std::vector<std::int32_t>& last = zigZagLevels_.back()->iZigZag;
        const auto common = static_cast<std::int32_t>(std::min<std::size_t>(last.size(), m));
        const bool samePrefix =
            knownEqual >= common ||
            std::equal(last.begin() + knownEqual, last.begin() + common, zigZagIndexes_.begin() + knownEqual);
        if (samePrefix && common == m) return;
    }
    auto level = std::make_unique<TZigZagArr>();
    level->iZigZag.assign(zigZagIndexes_.begin(), zigZagIndexes_.begin() + m);
    level->vZigZag.assign(zigZagValues_.begin(), zigZagValues_.begin() + m);
    zigZagLevels_.push_back(std::move(level));
    levelMultiples_.push_back(L);
    if (progress != nullptr) progress->LevelStored(L);
}

std::int32_t SwingPyramid::BuildSwingPyramid(SwingProgress* progress) {
    zigZagLevels_.clear();
    levelMultiples_.clear();
    nodes_.clear();
    pending_.clear();
    firstNode_ = -1;
    pointCount_ = 0;
    passesMade_ = 0;
    barsScanned_ = 0;
    lastMultiple_ = 0;

    // A pass at a higher threshold follows the same path as the pass before it until the
    // first reversal on that path that the higher threshold no longer allows: the
    // new-extreme tests do not depend on the threshold, and a reversal test that failed keeps
    // failing as the threshold grows. So the ladder jumps to the lowest multiple at which one
    // of the current reversals fails and redoes the path only from there; the multiples
    // skipped give passes equal to the current one, which store nothing and do not end the
    // ladder.
    const std::size_t n = bars_->size();
    zigZagValues_.resize(n);
    zigZagIndexes_.resize(n);
    std::int64_t L = 1;
    if (n > 0) {
        const TBar& first = bars_->front();
        std::int32_t last = -1;
        Scan(ScanState{true, first.High, 0, first.Low, 0}, 1, Threshold(L),
             [&](std::int32_t bar, double value, std::int32_t confirm, bool peak) {
                 last = AddNode(bar, value, confirm, peak, L, last);
                 return false;
             });
    }
    ++passesMade_;
    // After every pass the scratch arrays mirror the points, and these are the last stored
    // level or a prefix of it; so only a pass whose bar numbers changed can give a new level,
    // and only from the first point it redid.
    pointsChanged_ = true;
    std::int32_t changedAfter = -1;  // the last point before the first one redone
    std::int32_t changedFrom = 0;    // its position + 1
    for (;;) {
        if (pointsChanged_) {
            StoreIfNew(CopyPointsToScratch(changedAfter, changedFrom), changedFrom, L, progress);
            pointsChanged_ = false;
        }
        const std::int32_t m = pointCount_;
        const bool endsLadder = m <= 2 || LevelCount() == Capacity();
        if (L >= 2 && endsLadder) {
            lastMultiple_ = L;
            break;
        }

        const std::int64_t next = NextLimit();
        // The ladder's end is tested from L = 2 on; a pass at 2 equal to the first one would
        // store nothing and end it.
        if (L == 1 && endsLadder && next > 2) {
            lastMultiple_ = 2;
            break;
        }
        if (next > MaxThresholdMultiple) {
            lastMultiple_ = MaxThresholdMultiple;
            break;
        }

        if (nodes_.size() > 2 * static_cast<std::size_t>(pointCount_) + 64) Compact();
        // Reversals failing at the same multiple are redone in bar order; a redone stretch
        // may already have passed a later one, which is then dead.
        L = next;
        ++passesMade_;
        changedAfter = nodes_[pending_.front().node].prev;
        changedFrom = nodes_[pending_.front().node].position;
        while (NextLimit() == L) {
            const std::int32_t node = pending_.front().node;
            std::pop_heap(pending_.begin(), pending_.end(), std::greater<>());
            pending_.pop_back();
            Resume(node, L);
        }
    }
    return LevelCount();
}

void SwingPyramid::Clear() {
    // Swapping with empty vectors gives the memory back, which clear() would keep.
    std::vector<std::unique_ptr<TZigZagArr>>().swap(zigZagLevels_);
    std::vector<std::int64_t>().swap(levelMultiples_);
    std::vector<double>().swap(zigZagValues_);
    std::vector<std::int32_t>().swap(zigZagIndexes_);
    std::vector<SwingNode>().swap(nodes_);
    std::vector<PendingReversal>().swap(pending_);
    std::vector<std::int32_t>().swap(removedBars_);
    std::vector<std::int32_t>().swap(addedBars_);
    firstNode_ = -1;
    pointCount_ = 0;
    passesMade_ = 0;
    barsScanned_ = 0;
    lastMultiple_ = 0;
}

}  // namespace korvane
