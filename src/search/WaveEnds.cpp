/*
 * Compares a wave's end price with the extremes of its bars and, only when bars go beyond it,
 * looks to the first subcount for a reason. CountWaveEnds tallies one verdict over a count's
 * position nodes. Both need ScoreSubwaves to have put the best subcount first.
 */
#include "search/WaveEnds.h"

#include <algorithm>
#include <array>
#include <string>

#include "rules/RuleLibrary.h"

namespace korvane {
namespace {

bool EndsInsideItsSpan(const std::string& pattern) {
    return pattern == "ContractingTriangle" || pattern == "BarrierTriangle" || pattern == "RunningFlat" ||
           pattern == "DoubleThree" || pattern == "TripleThree";
}

}  // namespace

WaveEnd JudgeWaveEnd(const TNode& count, const TNode& position, const RangeExtremesTable& extremes) {
    const TWaves_5& w = *count.Ptr;
    const auto end = static_cast<std::size_t>(position.WaveNumber());
    const double endPrice = w.VWave[end];
    const bool rising = endPrice > w.VWave[end - 1];
    std::array<double, 4> range{};
    // The start bar is left out, so its own High or Low cannot count against the end.
    extremes.FindRangeExtremes(w.IWave[end - 1] + 1, w.IWave[end], range);
    const double beyond = rising ? range[0] : range[2];
    // Equality passes: a rising wave ending at 110 is AtExtreme when the top is 110, but not when
    // it is 112.
    if (rising ? beyond <= endPrice : beyond >= endPrice) return WaveEnd::AtExtreme;
    if (position.Child.empty()) return WaveEnd::Short;
    const TNode& chosen = *position.Child.front();
    if (EndsInsideItsSpan(chosen.Text)) return WaveEnd::Sideways;
    const TWaves_5& sub = *chosen.Ptr;
    const bool lastWave = w.WaveArr != nullptr && static_cast<int>(end) == w.WaveArr->NumWave;
    const bool truncatedFive = sub.WaveArr != nullptr && sub.WaveArr->NumWave == 5 &&
                               std::any_of(sub.VWave.begin(), sub.VWave.end(), [&](double price) {
                                   // Price 0 marks an open or unused point, which would otherwise
                                   // pass as a low beyond a falling wave's end.
                                   return price != 0 && (rising ? price > endPrice : price < endPrice);
                               });
    return lastWave && truncatedFive ? WaveEnd::Truncated : WaveEnd::Short;
}

int CountWaveEnds(const TNode& count, const RangeExtremesTable& extremes, WaveEnd kind) {
    const TWaves_5& w = *count.Ptr;
    int found = 0;
    for (const TNode* position : count.Child) {
        const auto end = static_cast<std::size_t>(position->WaveNumber());
        // A wave open at either end has no fixed price to judge there.
        if (w.VWave[end - 1] == 0 || w.VWave[end] == 0) continue;
        if (JudgeWaveEnd(count, *position, extremes) == kind) ++found;
    }
    return found;
}

}  // namespace korvane
