#include "swings/SwingPyramid.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stop_token>
#include <thread>

#include "swings/BarExtremesTree.h"
#include "swings/PyramidBuilder.h"
#include "swings/SwingScan.h"

namespace korvane {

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

std::size_t SwingPyramid::FirstBarBelowFirstLow(const std::vector<TBar>& bars) {
    std::size_t lower = 1;
    while (lower < bars.size() && !(bars[lower].Low < bars.front().Low)) ++lower;
    return lower;
}

bool SwingPyramid::RisesFromFirstBar(const std::vector<TBar>& bars, std::int32_t firstPeak, double threshold,
                                     std::size_t firstLower) {
    return firstPeak > 0 && static_cast<std::size_t>(firstPeak) < firstLower &&
           bars.front().Low + threshold < bars[static_cast<std::size_t>(firstPeak)].High;
}

void SwingPyramid::MarkOpeningTroughs() {
    if (bars_->empty()) return;
    const std::size_t lower = FirstBarBelowFirstLow(*bars_);
    for (std::size_t k = 0; k < zigZagLevels_.size(); ++k) {
        SwingLevel& level = zigZagLevels_[k];
        if (RisesFromFirstBar(*bars_, level.Bar(0), Threshold(levelMultiples_[k]), lower))
            level.OpenWithTrough();
    }
}

std::int32_t SwingPyramid::BuildSwingPyramid(SwingProgress* progress, std::int64_t splitAt) {
    levelChanges_ = LevelChanges();
    ClimbLadder(progress, splitAt);
    MarkOpeningTroughs();
    levelChanges_ = LevelChanges(zigZagLevels_);
    return LevelCount();
}

void SwingPyramid::AdoptLevels(std::vector<SwingLevel> levels, std::vector<std::int64_t> multiples,
                               std::int64_t lastMultiple) {
    zigZagLevels_ = std::move(levels);
    levelMultiples_ = std::move(multiples);
    // The store keeps the ladder's own points; the opening troughs follow from the bars.
    MarkOpeningTroughs();
    levelChanges_ = LevelChanges(zigZagLevels_);
    passesMade_ = 0;
    barsScanned_ = 0;
    lastMultiple_ = lastMultiple;
}

std::int32_t SwingPyramid::ClimbLadder(SwingProgress* progress, std::int64_t splitAt) {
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
        points.vZigZag.push_back(PointPrice(k, static_cast<std::int32_t>(p), points.iZigZag[p]));
    }
    return points;
}

std::size_t SwingPyramid::LevelBytes() const {
    std::size_t bytes = zigZagLevels_.capacity() * sizeof(SwingLevel);
    for (const SwingLevel& level : zigZagLevels_) bytes += level.MemoryBytes();
    return bytes;
}

}  // namespace korvane
