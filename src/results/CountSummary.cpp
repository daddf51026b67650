/*
 * Reads one count for display without changing it. The formula tells which wave is open and which
 * points bound the count; CountSummaryLines joins these answers with the scores, the reasons and
 * the bar times into the hover text, while NearestTarget works from the target texts alone.
 */
#include "results/CountSummary.h"

#include <algorithm>
#include <cmath>

#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "results/CountReasons.h"
#include "results/WaveLabel.h"
#include "scoring/CountFormula.h"
#include "scoring/EvaluationState.h"

namespace korvane {

int RunningWave(const TWaves_5& count) {
    const int last = LastWaveOf(count.Formula);
    return WaveRuns(count.Formula, last) ? last : 0;
}

std::pair<std::int32_t, std::int32_t> CountBars(const TWaves_5& count) {
    const std::array<std::int32_t, 6> states = PointStatesOf(count.Formula);
    // At least one point must not be marked absent, or both searches run off the end and the
    // indexes below leave IWave.
    const auto first =
        std::find_if(states.begin(), states.end(), [](std::int32_t s) { return s != PointAbsent; });
    const auto last =
        std::find_if(states.rbegin(), states.rend(), [](std::int32_t s) { return s != PointAbsent; });
    // Turns the reverse iterator back into a forward index: when only point 5 is absent, `last` is
    // one step past rbegin, rend - last is 5, and the index is 4.
    return {count.IWave[static_cast<std::size_t>(first - states.begin())],
            count.IWave[static_cast<std::size_t>(states.rend() - last - 1)]};
}

std::optional<double> NearestTarget(const TWaves_5& count, double price) {
    std::optional<double> nearest;
    for (const std::string& text : count.Targets) {
        const double target = ParseDouble(text);
        // The strict comparison keeps the earlier target on a tie: with 90 then 110 and a price of
        // 100, the answer is 90.
        if (!nearest || std::fabs(target - price) < std::fabs(*nearest - price)) nearest = target;
    }
    return nearest;
}

std::vector<std::string> CountSummaryLines(const TWaves_5& count, const std::vector<TBar>& bars) {
    std::vector<std::string> lines{"Оценка: " + FormatFixed2(count.PatternScore)};
    if (count.Confidence > 0) {
        lines.push_back("Уверенность: " + FormatWholePercent(count.Confidence));
        if (const std::string reasons = CountReasons(count, ReasonLanguage::Russian); !reasons.empty())
            lines.push_back(reasons);
    }
    // The pattern's prior, the same for every count of it: not the chance that this count is right.
    lines.push_back("Вероятность паттерна: " + FormatFixed2(count.PatternProbability));
    const auto [first, last] = CountBars(count);
    const auto onSeries = [&](std::int32_t bar) {
        return bar >= 0 && static_cast<std::size_t>(bar) < bars.size();
    };
    // Both dates are shown or neither: on a series of 100 bars, a last bar of 100 drops the
    // beginning too.
    if (onSeries(first) && onSeries(last)) {
        const auto barTime = [&](std::int32_t bar) {
            return FormatDateTime(bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
        };
        lines.push_back("Начало: " + barTime(first));
        lines.push_back("Конец: " + barTime(last));
    }
    const int running = RunningWave(count);
    lines.push_back(running != 0 ? "Волна " + WaveLabel(*count.WaveArr, running) + " идёт"
                                 : "Все волны завершены");
    return lines;
}

}  // namespace korvane
