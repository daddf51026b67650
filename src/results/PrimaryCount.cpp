#include "results/PrimaryCount.h"

#include <algorithm>

#include "results/CountSummary.h"

namespace korvane {
namespace {

// Two counts tell the same story when they have the same pattern, the same fixed points and
// the same running wave.
bool SameStory(const TNode& a, const TNode& b) {
    const TWaves_5& x = *a.Ptr;
    const TWaves_5& y = *b.Ptr;
    if (a.Text != b.Text || RunningWave(x) != RunningWave(y)) return false;
    for (std::size_t k = 0; k < 6; ++k) {
        if ((x.VWave[k] != 0) != (y.VWave[k] != 0)) return false;
        if (x.VWave[k] != 0 && (x.VWave[k] != y.VWave[k] || x.IWave[k] != y.IWave[k])) return false;
    }
    return true;
}

// Whether `count` survives a price just beyond `level`: a Low just below it (`below`) or a
// High just above it.
bool Survives(const RankedCount& count, double level, bool below) {
    if (!count.Breaks) return true;
    const std::optional<double>& own = below ? count.Breaks->Below : count.Breaks->Above;
    return !own || (below ? *own < level : *own > level);
}

// The first alternate that survives the price that broke the primary.
std::optional<std::size_t> TakesOver(const std::vector<RankedCount>& alternates, double level, bool below) {
    for (std::size_t i = 0; i < alternates.size(); ++i)
        if (Survives(alternates[i], level, below)) return i;
    return std::nullopt;
}

}  // namespace

PrimaryAndAlternates ChoosePrimaryAndAlternates(
    const std::vector<TNode*>& counts,
    const std::function<std::optional<TInvalidation>(const TWaves_5&)>& breaksOf) {
    PrimaryAndAlternates chosen;
    std::vector<const TNode*> told;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (chosen.Alternates.size() == MaxAlternates) break;
        const TNode* count = counts[i];
        if (std::any_of(told.begin(), told.end(),
                        [&](const TNode* other) { return SameStory(*count, *other); }))
            continue;
        told.push_back(count);
        RankedCount ranked{count, static_cast<int>(i) + 1, breaksOf(*count->Ptr)};
        if (!chosen.Primary)
            chosen.Primary = ranked;
        else
            chosen.Alternates.push_back(ranked);
    }
    if (chosen.Primary && chosen.Primary->Breaks) {
        const TInvalidation& breaks = *chosen.Primary->Breaks;
        if (breaks.Below) chosen.TakesOverBelow = TakesOver(chosen.Alternates, *breaks.Below, true);
        if (breaks.Above) chosen.TakesOverAbove = TakesOver(chosen.Alternates, *breaks.Above, false);
    }
    return chosen;
}

PrimaryAndAlternates ChoosePrimaryAndAlternates(const std::vector<TNode*>& counts, EvaluationState& state) {
    return ChoosePrimaryAndAlternates(
        counts, [&state](const TWaves_5& count) { return InvalidationOf(count, state); });
}

}  // namespace korvane
