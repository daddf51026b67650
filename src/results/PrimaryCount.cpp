/*
 * Reduces a run's ranked counts to a primary and a few alternates, then words the result. Counts
 * are taken in the order given, those that repeat a story already told are skipped, and each one
 * kept gets its break prices from `breaksOf`. Once the alternates are settled, each price that
 * breaks the primary is tried on them. PrimaryCountLines only formats the outcome, and relies on
 * the takeover indexes still matching Alternates.
 */
#include "results/PrimaryCount.h"

#include <algorithm>

#include "data/NumberFormat.h"
#include "results/CountSummary.h"
#include "results/WaveLabel.h"

namespace korvane {
namespace {

// Two counts tell the same story when they have the same pattern, the same fixed points and
// the same running wave.
bool SameStory(const TNode& a, const TNode& b) {
    const TWaves_5& x = *a.Ptr;
    const TWaves_5& y = *b.Ptr;
    if (a.Text != b.Text || RunningWave(x) != RunningWave(y)) return false;
    for (std::size_t k = 0; k < 6; ++k) {
        // A price of 0 marks a point that is not fixed. It must be unfixed in both counts, and its
        // bars are then not compared, so two counts may differ there and still tell the same
        // story.
        if ((x.VWave[k] != 0) != (y.VWave[k] != 0)) return false;
        if (x.VWave[k] != 0 && (x.VWave[k] != y.VWave[k] || x.IWave[k] != y.IWave[k])) return false;
    }
    return true;
}

// Whether `count` survives a price just beyond `level`: a Low just below it (`below`) or a
// High just above it.
bool Survives(const RankedCount& count, double level, bool below) {
    // A count with no known break prices is taken to survive every price.
    if (!count.Breaks) return true;
    const std::optional<double>& own = below ? count.Breaks->Below : count.Breaks->Above;
    // Equality does not survive. If the primary breaks below 100, an alternate that breaks below
    // 95 holds, while one that breaks below 100 falls with it.
    return !own || (below ? *own < level : *own > level);
}

// The first alternate that survives the price that broke the primary.
std::optional<std::size_t> TakesOver(const std::vector<RankedCount>& alternates, double level, bool below) {
    for (std::size_t i = 0; i < alternates.size(); ++i)
        if (Survives(alternates[i], level, below)) return i;
    return std::nullopt;
}

// "ниже A или выше B": the prices that break a count.
std::string BreaksText(const TInvalidation& breaks) {
    std::string text;
    if (breaks.Below) text += "ниже " + FormatGeneral(*breaks.Below);
    if (breaks.Below && breaks.Above) text += " или ";
    if (breaks.Above) text += "выше " + FormatGeneral(*breaks.Above);
    return text;
}

}  // namespace

PrimaryAndAlternates ChoosePrimaryAndAlternates(
    const std::vector<TNode*>& counts,
    const std::function<std::optional<TInvalidation>(const TWaves_5&)>& breaksOf) {
    PrimaryAndAlternates chosen;
    std::vector<const TNode*> told;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Tested before the next count is looked at, so `breaksOf` is not called for counts that
        // would have no place.
        if (chosen.Alternates.size() == MaxAlternates) break;
        const TNode* count = counts[i];
        if (std::any_of(told.begin(), told.end(),
                        [&](const TNode* other) { return SameStory(*count, *other); }))
            continue;
        told.push_back(count);
        // Rank is the place in the full run, skipped repeats included: when the second count
        // repeats the first, the first alternate can have rank 3 at best.
        RankedCount ranked{count, static_cast<int>(i) + 1, breaksOf(*count->Ptr)};
        if (!chosen.Primary)
            chosen.Primary = ranked;
        else
            chosen.Alternates.push_back(ranked);
    }
    // Waits until the loop is done, because the takeover indexes refer to the finished list of
    // alternates.
    if (chosen.Primary && chosen.Primary->Breaks) {
        const TInvalidation& breaks = *chosen.Primary->Breaks;
        if (breaks.Below) chosen.TakesOverBelow = TakesOver(chosen.Alternates, *breaks.Below, true);
        if (breaks.Above) chosen.TakesOverAbove = TakesOver(chosen.Alternates, *breaks.Above, false);
    }
    return chosen;
}

PrimaryAndAlternates ChoosePrimaryAndAlternates(const std::vector<TNode*>& counts, EvaluationState& state) {
    // The lambda holds `state` by reference, which is enough because it is used only during this
    // call.
    return ChoosePrimaryAndAlternates(
        counts, [&state](const TWaves_5& count) { return InvalidationOf(count, state); });
}

std::vector<std::string> PrimaryCountLines(const PrimaryAndAlternates& chosen, SearchMode search) {
    if (!chosen.Primary) return {};
    const auto line = [search](const std::string& role, const RankedCount& ranked) {
        const TWaves_5& w = *ranked.Count->Ptr;
        std::string text = role + ": " + ranked.Count->Text + " " + w.Formula;
        if (search == SearchMode::Extended) text += "  уверенность " + FormatWholePercent(w.Confidence);
        if (const int running = RunningWave(w)) text += "  волна " + WaveLabel(*w.WaveArr, running) + " идёт";
        if (ranked.Breaks) text += "  отмена " + BreaksText(*ranked.Breaks);
        return text;
    };
    std::vector<std::string> lines{line("Основной", *chosen.Primary)};
    for (const RankedCount& alternate : chosen.Alternates)
        lines.push_back(line("Альтернатива " + std::to_string(alternate.Rank), alternate));
    const auto takeover = [&](const char* side, const std::optional<double>& level,
                              const std::optional<std::size_t>& index) {
        // No level means no line, whereas a level without an index means that no alternate
        // outlasts it.
        if (!level) return;
        lines.push_back(std::string(side) + " " + FormatGeneral(*level) + ": " +
                        (index ? "вступает альтернатива " + std::to_string(chosen.Alternates[*index].Rank)
                               : std::string("ни одна альтернатива не устоит")));
    };
    if (chosen.Primary->Breaks) {
        takeover("Ниже", chosen.Primary->Breaks->Below, chosen.TakesOverBelow);
        takeover("Выше", chosen.Primary->Breaks->Above, chosen.TakesOverAbove);
    }
    return lines;
}

}  // namespace korvane
