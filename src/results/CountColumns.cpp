#include "results/CountColumns.h"

#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "results/CountLevels.h"
#include "results/CountSummary.h"
#include "results/WaveLabel.h"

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

}  // namespace

CountColumns CountColumnTexts(const TWaves_5& w, const PriceHistory& history, EvaluationState& state) {
    const auto barTime = [&](std::int32_t bar) {
        if (bar < 0 || static_cast<std::size_t>(bar) >= history.Bars.size()) return std::string();
        return FormatDateTime(history.Bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
    };
    const auto [first, last] = CountBars(w);
    const int running = RunningWave(w);
    const std::optional<TInvalidation> levels = InvalidationLevelsOf(w, state);
    return {w.Formula,
            barTime(first),
            barTime(last),
            FormatFixed2(w.PatternScore),
            running != 0 ? WaveLabel(*w.WaveArr, running) : std::string(),
            levels ? ShortInvalidationText(*levels, history.PriceDigits) : std::string()};
}

}  // namespace korvane
