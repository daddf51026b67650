#include "results/CountSummary.h"

#include <cmath>

#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "results/WaveLabel.h"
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

std::vector<std::string> CountSummaryLines(const TWaves_5& count, const std::vector<TBar>& bars) {
    std::vector<std::string> lines{"Оценка: " + FormatFixed2(count.PatternScore),
                                   "Вероятность: " + FormatFixed2(count.PatternProbability)};
    const auto lastPoint = static_cast<std::size_t>(LastPointOf(*count.WaveArr));
    std::size_t first = 0;
    while (first <= lastPoint && count.VWave[first] == 0) ++first;
    std::size_t last = lastPoint;
    while (last > first && count.VWave[last] == 0) --last;
    const auto onSeries = [&](std::size_t point) {
        return count.IWave[point] >= 0 && static_cast<std::size_t>(count.IWave[point]) < bars.size();
    };
    if (first <= lastPoint && onSeries(first) && onSeries(last)) {
        const auto barTime = [&](std::size_t point) {
            return FormatDateTime(bars[static_cast<std::size_t>(count.IWave[point])].DateTime,
                                  "yyyy.mm.dd hh:nn");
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
