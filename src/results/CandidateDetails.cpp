/*
 * Turns one scored count into the text lines shown beside the result tree. Scores and rule lines
 * come straight from the record, while dates, targets and invalidation levels are worked out
 * against the price history and the evaluation state. Lines are appended in display order, except
 * the confidence lines, which are inserted afterwards by position.
 */
#include "results/CandidateDetails.h"

#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "results/CountLevels.h"
#include "results/CountReasons.h"
#include "results/CountSummary.h"
#include "results/WaveLabel.h"

namespace korvane {

// The joining word is added only when both levels exist, so a single level stands alone and no
// levels give an empty string.
std::string InvalidationText(const TInvalidation& levels, int digits) {
    std::string text;
    if (levels.Below) text += "ниже " + FormatPrice(*levels.Below, digits);
    if (levels.Below && levels.Above) text += " или ";
    if (levels.Above) text += "выше " + FormatPrice(*levels.Above, digits);
    return text;
}

std::vector<std::string> CandidateDetailLines(const TWaves_5& w, const PriceHistory& history,
                                              EvaluationState& state) {
    std::vector<std::string> lines{w.s,
                                   "",
                                   "Score: " + FormatFixed2(w.PatternScore),
                                   "",
                                   "Probability: " + FormatFixed2(w.PatternProbability),
                                   "FiboPriceScore: " + FormatFixed2(w.ValueFibo),
                                   "FiboTimeScore: " + FormatFixed2(w.TimeFibo),
                                   "FiboProportionalScore: " + FormatFixed2(w.ProportionFibo),
                                   "Fibonacci: " + FormatFixed2(w.Fibonacci),
                                   "Правила:"};
    // A count ranked by its evidence says how likely it is to be the true one, and why.
    if (w.Confidence > 0) {
        // Position 3 is right behind the score line at index 2. The reasons then go to 4, behind
        // the confidence just inserted, so both offsets depend on the first four entries above
        // keeping their order.
        lines.insert(lines.begin() + 3, "Уверенность: " + FormatWholePercent(w.Confidence));
        if (const std::string reasons = CountReasons(w, ReasonLanguage::Russian); !reasons.empty())
            lines.insert(lines.begin() + 4, reasons);
    }
    for (const TRuleLine& rule : w.RlsStr) {
        if (!rule.Text->empty()) lines.push_back(rule.Line());
    }
    // Below the lines the window has always shown, what a trader reads off the chart.
    lines.emplace_back();
    lines.push_back("Метка: " + w.Formula);
    const auto [first, last] = CountBars(w);
    // Rejects negative bars before the cast to an unsigned index, where they would turn into huge
    // values.
    const auto onSeries = [&](std::int32_t bar) {
        return bar >= 0 && static_cast<std::size_t>(bar) < history.Bars.size();
    };
    // Both dates appear or neither does: one end outside the series drops the pair.
    if (onSeries(first) && onSeries(last)) {
        const auto barTime = [&](std::int32_t bar) {
            return FormatDateTime(history.Bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
        };
        lines.push_back("Начало: " + barTime(first));
        lines.push_back("Конец: " + barTime(last));
    }
    // 0 means no wave is running, so there is nothing to head the target list with.
    const int running = RunningWave(w);
    if (running != 0 && !w.Targets.empty()) {
        lines.push_back("Цели волны " + WaveLabel(*w.WaveArr, running) + ":");
        for (const std::optional<TargetLevel>& target : TargetLevelsOf(w, history)) {
            if (target)
                lines.push_back("  " + FormatPrice(target->Price, history.PriceDigits) +
                                (target->Passed ? " — пройдена" : " — не пройдена"));
        }
    }
    // An empty result and a result with neither level set both leave the line out.
    if (const std::optional<TInvalidation> levels = InvalidationLevelsOf(w, state))
        if (levels->Below || levels->Above)
            lines.push_back("Отмена: " + InvalidationText(*levels, history.PriceDigits));
    return lines;
}

}  // namespace korvane
