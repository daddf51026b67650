#include "swings/SwingPyramid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <stop_token>
#include <thread>

namespace korvane {

// The reversal tests compare sums rounded to doubles; wider evaluation would change them.
static_assert(FLT_EVAL_METHOD == 0, "swing passes need double arithmetic without excess precision");

namespace {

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
std::int32_t EveryBar(const ScanState&, std::int32_t i, double) {
    return i;
}

bool HasNaNPrice(const std::vector<TBar>& bars) {
    return std::any_of(bars.begin(), bars.end(),
                       [](const TBar& bar) { return std::isnan(bar.High) || std::isnan(bar.Low); });
}

// The highest High and lowest Low of aligned runs of bars, as a tree, so that a scan can jump
// to the next bar that makes a new extreme or a reversal instead of stepping over every bar in
// between: a long stretch of a random walk has only about its square root of new extremes.
// Its leaves are the bars' Highs and Lows side by side, and a scan reads them there: the leaf
// it jumps to has just been read, where the bar itself would be a miss in the cache. A node has
// eight children side by side, two cache lines, so that a walk up and down the tree reads few
// lines of memory, each a run of siblings that it scans in order.
class BarExtremesTree {
public:
    explicit BarExtremesTree(const std::vector<TBar>& bars) : end_(static_cast<std::int32_t>(bars.size())) {
        // Each level is padded to whole groups of siblings with nodes that never qualify.
        std::vector<Node>& leaves = levels_.emplace_back(Padded(bars.size()), Quiet);
        for (std::size_t i = 0; i < bars.size(); ++i) leaves[i] = Node{bars[i].High, bars[i].Low};
        // Comparisons with a NaN price are all false, which no maximum or minimum can stand
        // for: with one, every bar is stepped on.
        jumps_ = !HasNaNPrice(bars);
        if (!jumps_) return;
        while (levels_.back().size() > Fanout) {
            const std::vector<Node>& below = levels_.back();
            std::vector<Node> level(Padded(below.size() / Fanout), Quiet);
            for (std::size_t i = 0; i < below.size(); ++i) {
                Node& parent = level[i / Fanout];
                parent.high = std::max(parent.high, below[i].high);
                parent.low = std::min(parent.low, below[i].low);
            }
            levels_.push_back(std::move(level));
        }
    }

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

// The scan of a first pass: up from the first bar.
ScanState FirstBarState(const TBar& first) {
    return ScanState{true, first.High, 0, first.Low, 0};
}

}  // namespace

// A pass at a higher threshold follows the same path as the pass before it until the first
// reversal on that path that the higher threshold no longer allows: the new-extreme tests do
// not depend on the threshold, and a reversal test that failed keeps failing as the threshold
// grows. So the ladder jumps to the lowest multiple at which one of the current reversals
// fails and redoes the path only from there; the multiples skipped give passes equal to the
// current one, which store nothing and do not end the ladder.
// A builder climbs one stretch of the ladder and keeps what it stores; the pyramid takes the
// levels from one builder or joins those of two that climbed below and above a multiple.
class PyramidBuilder {
public:
    // Ends the ladder once `capacity` levels are stored.
    PyramidBuilder(const SwingPyramid& pyramid, const BarExtremesTree& extremes, std::int32_t capacity)
        : pyramid_(pyramid), bars_(*pyramid.bars_), extremes_(extremes), capacity_(capacity) {}

    // Climbs from a whole pass at multiple `from` while the next multiple to pass is below
    // `until`, calling `stored(L)` for each level stored. Returns early, unended, once `stop`
    // is requested.
    void Climb(std::int64_t from, std::int64_t until, const std::function<void(std::int64_t)>& stored,
               std::stop_token stop);

    // Whether the ladder ended within the stretch climbed; LastMultiple() is then where.
    bool Ended() const { return ended_; }
    std::int64_t LastMultiple() const { return lastMultiple_; }
    // The multiple the ladder would pass next, once the climb stopped unended at `until`.
    std::int64_t NextMultiple() const { return nextMultiple_; }
    std::int64_t PassesMade() const { return passesMade_; }
    std::int64_t BarsScanned() const { return barsScanned_; }
    std::vector<SwingLevel>& Levels() { return levels_; }
    std::vector<std::int64_t>& Multiples() { return multiples_; }
    // The bars of the last level stored, written out.
    const std::vector<std::int32_t>& LastStoredBars() const { return lastStoredBars_; }

private:
    // A swing point of the current pass, linked in bar order.
    struct SwingNode {
        std::int32_t bar;  // the point
        double value;
        std::int32_t confirm;  // the bar whose reversal recorded it
        bool peak;
        bool alive;
        std::int64_t limit;     // the lowest multiple at which that reversal no longer happens
        std::int32_t position;  // in the list; may lag behind within a pass that changes it
        std::int32_t prev;
        std::int32_t next;
    };

    // Points ordered by the multiple at which their reversal fails, then in bar order.
    struct PendingReversal {
        std::int64_t limit;
        std::int32_t confirm;
        std::int32_t node;
        bool operator>(const PendingReversal& other) const {
            return limit != other.limit ? limit > other.limit : confirm > other.confirm;
        }
    };

    // A whole pass over all bars at multiple L.
    void WholePass(std::int64_t L);
    // The next bar on which a scan does something, by the tree of extremes.
    auto SkipQuietBars() const {
        return [this](const ScanState& s, std::int32_t i, double threshold) {
            return extremes_.NextEvent(s, i, threshold);
        };
    }
    // Whether the ladder ends after the pass at `L`; sets the pyramid's last multiple then.
    bool LadderEnds(std::int64_t L);
    // The smallest multiple above L at which "extreme -/+ threshold" no longer passes the
    // confirming bar's Low/High; MaxThresholdMultiple + 1 when there is none up to the limit.
    std::int64_t ReversalLimit(bool peak, double extreme, std::int32_t confirm, std::int64_t L) const;
    std::int32_t AddNode(std::int32_t bar, double value, std::int32_t confirm, bool peak, std::int64_t L,
                         std::int32_t prev);
    // Redoes the pass at L from the point whose reversal fails there, up to where the new
    // path meets the old one again.
    void Resume(std::int32_t node, std::int64_t L);
    // Redoes, in bar order, every reversal that fails at L; a redone stretch may already have
    // passed a later one, which is then dead.
    void RedoFailingReversals(std::int64_t L);
    // Rebuilds the points in list order without the dead ones, so that walking them stays a
    // walk through memory, and the pending reversals without the stale entries.
    void Compact();
    // The lowest pending limit among live points, or MaxThresholdMultiple + 1.
    std::int64_t NextLimit();
    // Writes the bars of the points after `afterNode` (-1: all) into the scratch array from
    // position `from` on, renumbering them; returns the number of points.
    std::int32_t CopyPointsToScratch(std::int32_t afterNode, std::int32_t from);
    // Stores the first m scratch points as a new level when their bar numbers differ from the
    // last stored level's, whose first `knownEqual` ones they are known to match.
    void StoreIfNew(std::int32_t m, std::int32_t knownEqual, std::int64_t L,
                    const std::function<void(std::int64_t)>& stored);

    const SwingPyramid& pyramid_;
    const std::vector<TBar>& bars_;
    const BarExtremesTree& extremes_;  // lets a redone stretch skip quiet bars
    std::int32_t capacity_;
    std::vector<SwingLevel> levels_;
    std::vector<std::int64_t> multiples_;
    std::vector<std::int32_t> scratchBars_;  // the points' bars, as the last pass left them
    bool ended_ = false;
    std::int64_t lastMultiple_ = 0;
    std::int64_t nextMultiple_ = 0;
    std::int64_t passesMade_ = 0;
    std::int64_t barsScanned_ = 0;
    std::vector<SwingNode> nodes_;
    std::vector<PendingReversal> pending_;  // a min-heap; entries of dead points are skipped
    std::int32_t firstNode_ = -1;
    std::int32_t pointCount_ = 0;
    bool pointsChanged_ = false;             // bar numbers changed since the points were last compared
    std::vector<std::int32_t> removedBars_;  // what one redone stretch took out and put in
    std::vector<std::int32_t> addedBars_;
    std::vector<std::int32_t> lastStoredBars_;  // the last stored level's bars, written out
};

SwingPyramid::SwingPyramid(const std::vector<TBar>& bars, int priceDigits)
    : bars_(&bars), priceStep_(1.0 / std::pow(10.0, priceDigits)) {}

std::int32_t SwingPyramid::BuildSwingLevel(std::int64_t L) {
    const std::size_t n = bars_->size();
    zigZagValues_.resize(n);
    zigZagIndexes_.resize(n);
    if (n == 0) return 0;  // no first bar to start from
    std::int32_t m = 0;
    Scan(
        BarPrices(*bars_), FirstBarState(bars_->front()), 1, Threshold(L), barsScanned_,
        [&](std::int32_t bar, double value, std::int32_t, bool) {
            zigZagIndexes_[m] = bar;
            zigZagValues_[m] = value;
            ++m;
            return false;
        },
        EveryBar);
    return m;
}

std::int32_t SwingPyramid::BuildSwingPyramid(SwingProgress* progress) {
    return BuildSwingPyramid(progress, SplitMultiple());
}

std::int64_t SwingPyramid::SplitMultiple() const {
    if (std::thread::hardware_concurrency() <= 1 || bars_->size() < MinBarsToSplit) return 0;
    // The low levels hold the most points and take the most work: on a random walk of a
    // million bars, half the time goes below about twice the mean range of a bar.
    double rangeSum = 0;
    for (const TBar& bar : *bars_) {
        if (const double range = bar.High - bar.Low; range > 0 && std::isfinite(range)) rangeSum += range;
    }
    const double multiple = SplitRangeFactor * rangeSum / static_cast<double>(bars_->size()) / priceStep_;
    return multiple >= 2 && multiple < static_cast<double>(MaxThresholdMultiple) ? std::llround(multiple) : 0;
}

std::int32_t SwingPyramid::BuildSwingPyramid(SwingProgress* progress, std::int64_t splitAt) {
    zigZagLevels_.clear();
    levelMultiples_.clear();
    const BarExtremesTree extremes(*bars_);
    auto report = [progress](std::int64_t L) {
        if (progress != nullptr) progress->LevelStored(L);
    };
    PyramidBuilder below(*this, extremes, Capacity());
    // No capacity above: what it stores beyond the pyramid's room is dropped when joining.
    PyramidBuilder above(*this, extremes, std::numeric_limits<std::int32_t>::max());
    const bool split = splitAt >= 2 && splitAt <= MaxThresholdMultiple;
    if (split) {
        // Declared before the thread, so that it outlives it.
        std::exception_ptr aboveFailed;
        {
            std::jthread second([&](std::stop_token stop) {
                try {
                    above.Climb(
                        splitAt, MaxThresholdMultiple + 1,
                        [progress](std::int64_t) {
                            if (progress != nullptr) progress->Hold();
                        },
                        stop);
                } catch (...) {
                    aboveFailed = std::current_exception();
                }
            });
            below.Climb(1, splitAt, report, {});
            // Whatever ends the climb below ends the ladder: the levels above are not needed.
            // Leaving the block otherwise, by an error, also stops the second thread.
            if (below.Ended()) second.request_stop();
            second.join();
        }
        if (aboveFailed && !below.Ended()) std::rethrow_exception(aboveFailed);
    } else {
        below.Climb(1, MaxThresholdMultiple + 1, report, {});
    }

    zigZagLevels_ = std::move(below.Levels());
    levelMultiples_ = std::move(below.Multiples());
    passesMade_ = below.PassesMade();
    barsScanned_ = below.BarsScanned() + above.BarsScanned();
    lastMultiple_ = below.LastMultiple();
    if (!split || below.Ended()) return LevelCount();

    // The whole pass at `splitAt` is a pass of the ladder only when a reversal fails there.
    passesMade_ += above.PassesMade() - (below.NextMultiple() == splitAt ? 0 : 1);
    // The levels above were told apart from the first one above, the pyramid's from the last
    // one below: until a level above is kept, each is a new level only if it is not the last
    // level below or a prefix of it. Once one is kept, both agree.
    const std::vector<std::int32_t>& lastBelow = below.LastStoredBars();
    bool joined = false;
    for (std::size_t k = 0; k < above.Levels().size(); ++k) {
        if (!joined) {
            const std::vector<std::int32_t> bars = above.Levels()[k].Bars();
            if (bars.size() <= lastBelow.size() && std::equal(bars.begin(), bars.end(), lastBelow.begin())) {
                continue;
            }
            joined = true;
        }
        const std::int64_t L = above.Multiples()[k];
        zigZagLevels_.push_back(std::move(above.Levels()[k]));
        levelMultiples_.push_back(L);
        report(L);
        if (LevelCount() == Capacity()) {
            lastMultiple_ = L;
            return LevelCount();
        }
    }
    lastMultiple_ = above.LastMultiple();
    return LevelCount();
}

TZigZagArr SwingPyramid::Points(std::int32_t k) const {
    TZigZagArr points;
    points.iZigZag = Level(k).Bars();
    points.vZigZag.reserve(points.iZigZag.size());
    for (std::size_t p = 0; p < points.iZigZag.size(); ++p) {
        points.vZigZag.push_back(PointPrice(static_cast<std::int32_t>(p), points.iZigZag[p]));
    }
    return points;
}

std::size_t SwingPyramid::LevelBytes() const {
    std::size_t bytes = zigZagLevels_.capacity() * sizeof(SwingLevel);
    for (const SwingLevel& level : zigZagLevels_) bytes += level.MemoryBytes();
    return bytes;
}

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
