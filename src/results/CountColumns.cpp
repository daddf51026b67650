/*
 * Turns one count into the short texts of its row in the result tree. RoleIn finds the role by
 * matching the node against the primary and the alternates, and in CountColumnTexts that role
 * affects the confidence cell alone. Dates, running wave and breaking prices are worked out anew
 * on each call; nothing is kept here between calls.
 */
#include "results/CountColumns.h"

#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "results/CountLevels.h"
#include "results/CountSummary.h"
#include "results/WaveLabel.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

// "< A", "> B" or "< A > B": the column is narrow, its header says what the prices are.
std::string ShortInvalidationText(const TInvalidation& levels, int digits) {
    std::string text;
    if (levels.Below) text += "< " + FormatPrice(*levels.Below, digits);
    if (levels.Below && levels.Above) text += ' ';
    if (levels.Above) text += "> " + FormatPrice(*levels.Above, digits);
    return text;
}

// Zero or less counts as no confidence given; the cell then stays empty even for a primary or an
// alternate, so a role suffix never stands alone.
std::string ConfidenceText(double confidence, CountRole role) {
    if (confidence <= 0) return {};
    std::string text = FormatWholePercent(confidence);
    if (role == CountRole::Primary) text += " осн.";
    if (role == CountRole::Alternate) text += " альт.";
    return text;
}

}  // namespace

// Matches by node address, so a copy of a node with equal content gives Other.
CountRole RoleIn(const PrimaryAndAlternates& chosen, const TNode* count) {
    if (chosen.Primary && chosen.Primary->Count == count) return CountRole::Primary;
    for (const RankedCount& alternate : chosen.Alternates)
        if (alternate.Count == count) return CountRole::Alternate;
    return CountRole::Other;
}

CountColumns CountColumnTexts(const TWaves_5& w, const PriceHistory& history, EvaluationState& state,
                              CountRole role) {
    const auto barTime = [&](std::optional<std::int32_t> bar) {
        if (!bar || *bar < 0 || static_cast<std::size_t>(*bar) >= history.Bars.size()) return std::string();
        return FormatDateTime(history.Bars[static_cast<std::size_t>(*bar)].DateTime, "yyyy.mm.dd hh:nn");
    };
    const std::array<std::int32_t, 6> states = PointStatesOf(w.Formula);
    // With points 0 to 3 open, fixed, fixed, open these end as the bars of points 1 and 2; a
    // single fixed point puts the same time in both cells.
    std::optional<std::int32_t> firstFixed;
    std::optional<std::int32_t> lastFixed;
    for (std::size_t k = 0; k < states.size(); ++k) {
        if (states[k] != PointFixed) continue;
        if (!firstFixed) firstFixed = w.IWave[k];
        lastFixed = w.IWave[k];
    }
    const int running = RunningWave(w);
    const std::optional<TInvalidation> levels = InvalidationLevelsOf(w, state);
    // Filled by position: the order must follow CountColumnHeaders, and ScoreColumn and
    // ConfidenceColumn index into it. An entry left out at the end would still compile, as an
    // empty cell.
    return {w.Formula,
            barTime(firstFixed),
            barTime(lastFixed),
            FormatFixed2(w.PatternScore),
            ConfidenceText(w.Confidence, role),
            running != 0 ? WaveLabel(*w.WaveArr, running) : std::string(),
            levels ? ShortInvalidationText(*levels, history.PriceDigits) : std::string()};
}

}  // namespace korvane
