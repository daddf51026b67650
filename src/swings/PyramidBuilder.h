#pragma once
// The fast build of the swing pyramid's levels: one stretch of the threshold ladder climbed by
// redoing each pass only where its points change.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

#include "data/PriceHistory.h"
#include "swings/BarExtremesTree.h"
#include "swings/SwingLevel.h"
#include "swings/SwingPyramid.h"
#include "swings/SwingScan.h"

namespace korvane {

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

}  // namespace korvane
