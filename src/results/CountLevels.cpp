/*
 * Works out which targets of a count the price has already reached, sums up those still ahead, and
 * fetches the prices that break the count. TargetsAheadOf builds on TargetLevelsOf, so both follow
 * one rule for a passed target. A target that is no number, or rule data that fails to evaluate,
 * gives an empty result instead of an exception.
 */
#include "results/CountLevels.h"

#include <algorithm>
#include <cmath>

#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "scoring/CountFormula.h"

namespace korvane {

// An unusable target leaves an empty entry, so index i here is still index i of `w.Targets`.
std::vector<std::optional<TargetLevel>> TargetLevelsOf(const TWaves_5& w, const PriceHistory& history) {
    std::vector<std::optional<TargetLevel>> levels;
    if (w.Targets.empty()) return levels;
    // If no fixed start is found, these defaults treat each positive target as lying above the
    // start, tested against the highest High of the whole series.
    std::size_t startBar = 0;
    double startPrice = 0;
    try {
        const int last =
            w.Formula.find_first_of("0123456789") == std::string::npos ? 0 : LastWaveOf(w.Formula);
        // Wraps to a huge index when `last` is 0, so the `last > 0` test must stay first in the
        // condition below.
        const auto start = static_cast<std::size_t>(last - 1);
        if (last > 0 && WaveRuns(w.Formula, last) && PointStatesOf(w.Formula)[start] == PointFixed &&
            w.IWave[start] >= 0) {
            startBar = static_cast<std::size_t>(w.IWave[start]);
            startPrice = w.VWave[start];
        }
    } catch (const ConversionError&) {
        // A label without its digits names no start: every bar counts.
    }
    // With no bars from the start on, these seeds leave the targets unpassed.
    double high = -HUGE_VAL;
    double low = HUGE_VAL;
    for (std::size_t i = startBar; i < history.Bars.size(); ++i) {
        high = std::max(high, history.Bars[i].High);
        low = std::min(low, history.Bars[i].Low);
    }
    const double scale = std::pow(10.0, history.PriceDigits);
    for (const std::string& text : w.Targets) {
        double target = 0;
        try {
            // With 4 digits 1.23456 becomes 1.2346, while 0.00003 becomes 0 and is dropped below
            // as no level.
            target = std::round(ParseDouble(text) * scale) / scale;
        } catch (const ConversionError&) {
            target = 0;  // the scoring writes numbers; anything else is no level
        }
        if (target <= 0) {
            levels.emplace_back();
            continue;
        }
        // From a start at 1.2000, a target of 1.1500 has passed once the low is 1.1480; one of
        // 1.2500 has not while the high is 1.2480.
        levels.push_back(TargetLevel{target, target > startPrice ? high >= target : low <= target});
    }
    return levels;
}

TargetsAhead TargetsAheadOf(const TWaves_5& w, const PriceHistory& history, double price) {
    TargetsAhead ahead;
    for (const std::optional<TargetLevel>& level : TargetLevelsOf(w, history)) {
        if (!level) continue;
        ++ahead.Total;
        if (level->Passed) continue;
        ++ahead.Left;
        // Distance counts in both directions from `price`; on a tie the earlier target stays.
        if (!ahead.Nearest || std::fabs(level->Price - price) < std::fabs(*ahead.Nearest - price))
            ahead.Nearest = level->Price;
    }
    return ahead;
}

std::optional<TInvalidation> InvalidationLevelsOf(const TWaves_5& w, EvaluationState& state) {
    try {
        return InvalidationOf(w, state);
    } catch (const KorvaneError&) {
        return std::nullopt;  // malformed rule data settles nothing
    }
}

}  // namespace korvane
