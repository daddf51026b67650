#include "results/CountSummary.h"

#include <cmath>

#include "data/NumberFormat.h"
#include "scoring/CountFormula.h"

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

std::optional<double> NearestTarget(const TWaves_5& count, double price) {
    std::optional<double> nearest;
    for (const std::string& text : count.Targets) {
        const double target = ParseDouble(text);
        if (!nearest || std::fabs(target - price) < std::fabs(*nearest - price)) nearest = target;
    }
    return nearest;
}

}  // namespace korvane
