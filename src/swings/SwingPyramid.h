#pragma once
// The swing pyramid: zigzag swing points of the bar series at the reversal thresholds
// 1, 2, 3, ... price steps, keeping every threshold whose points differ from the last kept one.

#include <cstdint>
#include <vector>

#include "data/PriceHistory.h"
#include "swings/LevelChanges.h"
#include "swings/SwingLevel.h"

namespace korvane {

// The points of one level written out: point p is (iZigZag[p], vZigZag[p]). Bar numbers
// strictly increase; points alternate peak, trough, peak, ... and the first one is a peak, or a
// trough on bar 0 when the prices rose from the first bar (SwingLevel::OpenWithTrough).
struct TZigZagArr {
    std::vector<std::int32_t> iZigZag;
    std::vector<double> vZigZag;
};

// Told the threshold multiple L of each level as it is stored, finest first, on the thread
// that builds the pyramid.
class SwingProgress {
public:
    virtual ~SwingProgress() = default;
    virtual void LevelStored(std::int64_t L) = 0;
    // Called by the build's second thread, when it has one, for each level it finds: may wait
    // while the build is to hold, or throw to stop it (the build then throws that on its own
    // thread). Runs while LevelStored may run on the other thread.
    virtual void Hold() {}
};

class SwingPyramid {
public:
    // The ladder stops here at the latest: beyond 2^53 the multiples are no longer exact
    // doubles, so thresholds could not be told apart.
    static constexpr std::int64_t MaxThresholdMultiple = std::int64_t{1} << 53;
    // The version of the levels a build gives. Raise it with every change that gives some
    // series other levels: pyramids kept on disk by an earlier build are then not used.
    static constexpr std::uint32_t LevelsVersion = 2;

    // Reads `bars`, which must outlive the pyramid and stay unchanged while it is used.
    SwingPyramid(const std::vector<TBar>& bars, int priceDigits);

    // One swing pass over all bars with the reversal threshold L price steps. Leaves the
    // points in the first m entries of ZigZagValues() and ZigZagIndexes(); returns m.
    std::int32_t BuildSwingLevel(std::int64_t L);

    // Empties the pyramid and builds it anew, reporting each stored level to `progress`
    // (may be null). Returns the number of stored levels. Gives the same levels as climbing
    // the ladder one price step per pass, but passes only the thresholds at which the
    // points can change. A long series on a machine with more than one core has the levels
    // from SplitMultiple() up found on a second thread.
    std::int32_t BuildSwingPyramid(SwingProgress* progress);
    // The same with the levels from multiple `splitAt` up found on a second thread, which
    // starts with a whole pass there; below 2 (or beyond the ladder), on this thread alone.
    // The levels do not depend on `splitAt`.
    std::int32_t BuildSwingPyramid(SwingProgress* progress, std::int64_t splitAt);
    // Takes the levels of an earlier build over the same bars, finest first, with the
    // multiple each was found at and the multiple the ladder ended at.
    void AdoptLevels(std::vector<SwingLevel> levels, std::vector<std::int64_t> multiples,
                     std::int64_t lastMultiple);
    // Where BuildSwingPyramid(progress) splits the ladder; 0 for not at all.
    std::int64_t SplitMultiple() const;

    const std::vector<TBar>& Bars() const { return *bars_; }
    // Levels 0 .. LevelCount() - 1, finest first.
    std::int32_t LevelCount() const { return static_cast<std::int32_t>(zigZagLevels_.size()); }
    const SwingLevel& Level(std::int32_t k) const { return zigZagLevels_[static_cast<std::size_t>(k)]; }
    // Where each stored level differs from the next finer one.
    const LevelChanges& Changes() const { return levelChanges_; }
    // The price of point p of level k, on bar `bar`: a peak's High or a trough's Low.
    double PointPrice(std::int32_t k, std::int32_t p, std::int32_t bar) const {
        const TBar& b = (*bars_)[static_cast<std::size_t>(bar)];
        return Level(k).Peak(p) ? b.High : b.Low;
    }
    // Level k written out with its prices.
    TZigZagArr Points(std::int32_t k) const;
    // Heap bytes the stored levels hold.
    std::size_t LevelBytes() const;
    // The threshold multiple L at which level k was found.
    std::int64_t LevelMultiple(std::int32_t k) const { return levelMultiples_[k]; }

    // Working storage of the passes; after BuildSwingLevel, the points of that pass.
    const std::vector<double>& ZigZagValues() const { return zigZagValues_; }
    const std::vector<std::int32_t>& ZigZagIndexes() const { return zigZagIndexes_; }

    // Thresholds at which the last BuildSwingPyramid worked out the points; each time only
    // the stretches of bars where they change are scanned again.
    std::int64_t PassesMade() const { return passesMade_; }
    // Bars visited by the swing passes since the last BuildSwingPyramid began, on both threads.
    std::int64_t BarsScanned() const { return barsScanned_; }
    // The multiple at which the last BuildSwingPyramid ended: the number of passes that
    // climbing one price step at a time makes.
    std::int64_t LastMultiple() const { return lastMultiple_; }

    // Room of the pyramid: a build ends once this many levels are stored.
    std::int32_t Capacity() const { return static_cast<std::int32_t>(bars_->size() / 2); }

    // The reversal threshold of multiple L: L price steps, rounded to a double.
    double Threshold(std::int64_t L) const { return static_cast<double>(L) * priceStep_; }

    // Whether a level whose first point is a peak on bar `firstPeak` at `threshold` opens with
    // a trough on bar 0: no bar up to the peak has a lower Low than the first bar's (`firstLower`
    // is FirstBarBelowFirstLow), and the rise from that Low passes the threshold as a pass's
    // reversal test would ("Low + threshold < High"). The zigzag starts by tracking a peak, so
    // without this a rise from the first bar would have no start at any level; the levels of a
    // file that starts falling stay as they are.
    static bool RisesFromFirstBar(const std::vector<TBar>& bars, std::int32_t firstPeak, double threshold,
                                  std::size_t firstLower);
    // The first bar whose Low is below the first bar's; the number of bars when none is.
    static std::size_t FirstBarBelowFirstLow(const std::vector<TBar>& bars);

private:
    // Marks the stored levels that open with a trough on bar 0 (RisesFromFirstBar).
    void MarkOpeningTroughs();

    // A shorter series builds in well under a tenth of a second on one thread, little next
    // to its search: the second thread saves too little to be worth its whole pass.
    static constexpr std::size_t MinBarsToSplit = 100000;
    // The split multiple in mean bar ranges.
    static constexpr double SplitRangeFactor = 2;

    // The fast build's working state: the points of the current pass and the reversals that
    // fail next. It lives only while BuildSwingPyramid runs.
    friend class PyramidBuilder;

    // The ladder of BuildSwingPyramid, before the opening troughs are marked and without the
    // index of the changes between levels.
    std::int32_t ClimbLadder(SwingProgress* progress, std::int64_t splitAt);

    const std::vector<TBar>* bars_;
    double priceStep_;
    std::vector<SwingLevel> zigZagLevels_;
    std::vector<std::int64_t> levelMultiples_;
    LevelChanges levelChanges_;
    std::vector<double> zigZagValues_;
    std::vector<std::int32_t> zigZagIndexes_;
    std::int64_t passesMade_ = 0;
    std::int64_t barsScanned_ = 0;
    std::int64_t lastMultiple_ = 0;
};

}  // namespace korvane
