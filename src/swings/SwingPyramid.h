#pragma once
// The swing pyramid: zigzag swing points of the bar series at the reversal thresholds
// 1, 2, 3, ... price steps, keeping every threshold whose points differ from the last kept one.

#include <cstdint>
#include <memory>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

// One level of the pyramid: point p is (iZigZag[p], vZigZag[p]). Bar numbers strictly
// increase; points alternate peak, trough, peak, ... and the first one is a peak.
struct TZigZagArr {
    std::vector<std::int32_t> iZigZag;
    std::vector<double> vZigZag;
};

// Told the threshold multiple L of each level as it is stored, finest first.
class SwingProgress {
public:
    virtual ~SwingProgress() = default;
    virtual void LevelStored(std::int64_t L) = 0;
};

class SwingPyramid {
public:
    // The ladder stops here at the latest: beyond 2^53 the multiples are no longer exact
    // doubles, so thresholds could not be told apart.
    static constexpr std::int64_t MaxThresholdMultiple = std::int64_t{1} << 53;

    // Reads `bars`, which must outlive the pyramid and stay unchanged while it is used.
    SwingPyramid(const std::vector<TBar>& bars, int priceDigits);

    // One swing pass over all bars with the reversal threshold L price steps. Leaves the
    // points in the first m entries of ZigZagValues() and ZigZagIndexes(); returns m.
    std::int32_t BuildSwingLevel(std::int64_t L);

    // Empties the pyramid and builds it anew, reporting each stored level to `progress`
    // (may be null). Returns the number of stored levels. Gives the same levels as climbing
    // the ladder one price step per pass, but passes only the thresholds at which the
    // points can change.
    std::int32_t BuildSwingPyramid(SwingProgress* progress);

    // Releases the levels and the scratch arrays.
    void Clear();

    // Levels 0 .. LevelCount() - 1, finest first.
    const std::vector<std::unique_ptr<TZigZagArr>>& ZigZagLevels() const { return zigZagLevels_; }
    std::int32_t LevelCount() const { return static_cast<std::int32_t>(zigZagLevels_.size()); }
    const TZigZagArr& Level(std::int32_t k) const { return *zigZagLevels_[k]; }
    // The threshold multiple L at which level k was found.
    std::int64_t LevelMultiple(std::int32_t k) const { return levelMultiples_[k]; }

    // Working storage of the passes; after BuildSwingLevel, the points of that pass.
    const std::vector<double>& ZigZagValues() const { return zigZagValues_; }
    const std::vector<std::int32_t>& ZigZagIndexes() const { return zigZagIndexes_; }

    // Thresholds at which the last BuildSwingPyramid worked out the points; each time only
    // the stretches of bars where they change are scanned again.
    std::int64_t PassesMade() const { return passesMade_; }
    // Bars visited by the swing passes since the last BuildSwingPyramid began.
    std::int64_t BarsScanned() const { return barsScanned_; }
    // The multiple at which the last BuildSwingPyramid ended: the number of passes that
    // climbing one price step at a time makes.
    std::int64_t LastMultiple() const { return lastMultiple_; }

    // Room of the pyramid: a build ends once this many levels are stored.
    std::int32_t Capacity() const { return static_cast<std::int32_t>(bars_->size() / 2); }

    // The reversal threshold of multiple L: L price steps, rounded to a double.
    double Threshold(std::int64_t L) const { return static_cast<double>(L) * priceStep_; }

private:
    struct ScanState {
        bool up = true;
        double curHigh = 0;
        std::int32_t hiIdx = 0;
        double curLow = 0;
        std::int32_t loIdx = 0;
    };

    // A swing point of the current pass in the fast build, linked in bar order.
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

    // Runs the zigzag from bar `from` on, handing each reversal to `onReversal(pointBar,
    // pointValue, confirmingBar, peak)`, which returns true to stop the scan there.
    template <class OnReversal>
    void Scan(ScanState s, std::int32_t from, double threshold, OnReversal onReversal);
    // The smallest multiple above L at which "extreme -/+ threshold" no longer passes the
    // confirming bar's Low/High; MaxThresholdMultiple + 1 when there is none up to the limit.
    std::int64_t ReversalLimit(bool peak, double extreme, std::int32_t confirm, std::int64_t L) const;
    std::int32_t AddNode(std::int32_t bar, double value, std::int32_t confirm, bool peak, std::int64_t L,
                         std::int32_t prev);
    // Redoes the pass at L from the point whose reversal fails there, up to where the new
    // path meets the old one again.
    void Resume(std::int32_t node, std::int64_t L);
    // Rebuilds the points in list order without the dead ones, so that walking them stays a
    // walk through memory, and the pending reversals without the stale entries.
    void Compact();
    // The lowest pending limit among live points, or MaxThresholdMultiple + 1.
    std::int64_t NextLimit();
    // Writes the points after `afterNode` (-1: all) into the scratch arrays from position
    // `from` on, renumbering them; returns the number of points.
    std::int32_t CopyPointsToScratch(std::int32_t afterNode, std::int32_t from);
    // Stores the first m scratch points as a new level when their bar numbers differ from the
    // last stored level's, whose first `knownEqual` ones they are known to match.
    void StoreIfNew(std::int32_t m, std::int32_t knownEqual, std::int64_t L, SwingProgress* progress);

    const std::vector<TBar>* bars_;
    double priceStep_;
    std::vector<std::unique_ptr<TZigZagArr>> zigZagLevels_;
    std::vector<std::int64_t> levelMultiples_;
    std::vector<double> zigZagValues_;
    std::vector<std::int32_t> zigZagIndexes_;
    std::vector<SwingNode> nodes_;
    std::vector<PendingReversal> pending_;  // a min-heap; entries of dead points are skipped
    std::int32_t firstNode_ = -1;
    std::int32_t pointCount_ = 0;
    bool pointsChanged_ = false;             // bar numbers changed since the points were last compared
    std::vector<std::int32_t> removedBars_;  // what one redone stretch took out and put in
    std::vector<std::int32_t> addedBars_;
    std::int64_t passesMade_ = 0;
    std::int64_t barsScanned_ = 0;
    std::int64_t lastMultiple_ = 0;
};

}  // namespace korvane
