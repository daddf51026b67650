#include "results/CountSummary.h"

#include <algorithm>
#include <cmath>

#include "data/NumberFormat.h"
#include "scoring/CountFormula.h"
#include "scoring/EvaluationState.h"

namespace korvane {

const TNode* BestCount(const std::vector<TNode*>& counts) {
    const TNode* best = nullptr;
    for (const TNode* count : counts) {
        if (best == nullptr || count->Ptr->PatternScore > best->Ptr->PatternScore) best = count;
    }
    return best;
}

int RunningWave(const TWaves_5& count) {
    const int last = LastWaveOf(count.Formula);
    return WaveRuns(count.Formula, last) ? last : 0;
}

std::pair<std::int32_t, std::int32_t> CountBars(const TWaves_5& count) {
    const std::array<std::int32_t, 6> states = PointStatesOf(count.Formula);
    const auto first =
        std::find_if(states.begin(), states.end(), [](std::int32_t s) { return s != PointAbsent; });
    const auto last =
        std::find_if(states.rbegin(), states.rend(), [](std::int32_t s) { return s != PointAbsent; });
    return {count.IWave[static_cast<std::size_t>(first - states.begin())],
            count.IWave[static_cast<std::size_t>(states.rend() - last - 1)]};
}

std::optional<double> NearestTarget(const TWaves_5& count, double price) {
    std::optional<double> nearest;
    for (const std::string& text : count.Targets) {
        const double target = ParseDouble(text);
        if (!nearest || std::fabs(target - price) < std::fabs(*nearest - price)) nearest = target;
    }
    return nearest;
}

}  // namespace korvane
