#include "results/CountComparison.h"

#include <algorithm>

#include "data/NumberFormat.h"
#include "results/CountSummary.h"
#include "results/WaveLabel.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

// The fixed points of a record: what a running wave leaves in place as it goes on.
std::vector<CountPoint> FixedPointsOf(const CountRecord& record) {
    std::vector<CountPoint> fixed;
    std::copy_if(record.Points.begin(), record.Points.end(), std::back_inserter(fixed),
                 [](const CountPoint& point) { return point.Fixed; });
    return fixed;
}

// The running wave's open end: the point numbered as the wave.
const CountPoint* RunningEndOf(const CountRecord& record) {
    const auto end = std::find_if(record.Points.begin(), record.Points.end(), [&](const CountPoint& point) {
        return !point.Fixed && point.Number == record.RunningWave;
    });
    return end == record.Points.end() ? nullptr : &*end;
}

CountChange ChangeOf(const std::optional<CountRecord>& before, const std::optional<CountRecord>& after) {
    if (!before || !after)
        return before.has_value() == after.has_value() ? CountChange::Same : CountChange::Another;
    if (before->Pattern != after->Pattern || before->Label != after->Label) return CountChange::Another;
    if (FixedPointsOf(*before) != FixedPointsOf(*after)) return CountChange::Another;
    // An open start is where the analysed bars begin: a file that drops its oldest bars moves it.
    const CountPoint* was = RunningEndOf(*before);
    const CountPoint* is = RunningEndOf(*after);
    if (!was || !is) return was == is ? CountChange::Same : CountChange::Another;
    if (is->Time == was->Time) return CountChange::Same;
    return is->Time > was->Time ? CountChange::WaveExtended : CountChange::Another;
}

}  // namespace

CountRecord RecordOf(const RankedCount& primary, const std::vector<TBar>& bars, bool ranked) {
    const TWaves_5& w = *primary.Count->Ptr;
    CountRecord record;
    record.Bars = bars.size();
    if (!bars.empty()) {
        record.LastBarTime = bars.back().DateTime;
        record.LastClose = bars.back().Close;
    }
    record.Pattern = primary.Count->Text;
    record.Label = w.Formula;
    record.RunningWave = RunningWave(w);
    if (record.RunningWave != 0 && w.WaveArr)
        record.RunningWaveLabel = WaveLabel(*w.WaveArr, record.RunningWave);
    const std::array<std::int32_t, 6> states = PointStatesOf(w.Formula);
    for (std::size_t k = 0; k < states.size(); ++k) {
        if (states[k] == PointAbsent) continue;
        const auto bar = static_cast<std::size_t>(w.IWave[k]);
        record.Points.push_back({static_cast<int>(k), bar < bars.size() ? bars[bar].DateTime : 0, w.VWave[k],
                                 states[k] == PointFixed});
    }
    if (ranked) record.Confidence = w.Confidence;
    if (primary.Breaks) {
        record.Below = primary.Breaks->Below;
        record.Above = primary.Breaks->Above;
    }
    for (const std::string& target : w.Targets) record.Targets.push_back(ParseDouble(target));
    return record;
}

CountComparison CompareCounts(const std::optional<CountRecord>& before,
                              const std::optional<CountRecord>& after, std::span<const TBar> bars) {
    CountComparison comparison;
    comparison.Change = ChangeOf(before, after);
    if (!before) return comparison;
    std::optional<double> high;
    std::optional<double> low;
    for (const TBar& bar : bars) {
        if (bar.DateTime <= before->LastBarTime) continue;
        high = std::max(high.value_or(bar.High), bar.High);
        low = std::min(low.value_or(bar.Low), bar.Low);
    }
    if (!high) return comparison;
    for (const double target : before->Targets) {
        if (target >= before->LastClose ? *high >= target : *low <= target) {
            comparison.TargetsReached.push_back(target);
        }
    }
    if (before->Below && *low < *before->Below) comparison.BrokenBelow = before->Below;
    if (before->Above && *high > *before->Above) comparison.BrokenAbove = before->Above;
    return comparison;
}

std::string ComparisonText(const CountComparison& comparison, const std::optional<CountRecord>& after) {
    std::string text;
    switch (comparison.Change) {
        case CountChange::Same:
            text = "same count";
            break;
        case CountChange::WaveExtended:
            text = "same count, wave " + after->RunningWaveLabel + " extended";
            break;
        case CountChange::Another:
            text = after ? "new primary " + after->Pattern + " " + after->Label : "no count";
            break;
    }
    for (const double target : comparison.TargetsReached)
        text += "; target " + FormatGeneral(target) + " reached";
    if (comparison.BrokenBelow) text += "; broke below " + FormatGeneral(*comparison.BrokenBelow);
    if (comparison.BrokenAbove) text += "; broke above " + FormatGeneral(*comparison.BrokenAbove);
    return text;
}

std::string ComparisonTextRu(const CountComparison& comparison, const std::optional<CountRecord>& after) {
    std::string text;
    switch (comparison.Change) {
        case CountChange::Same:
            text = "Тот же счёт";
            break;
        case CountChange::WaveExtended:
            text = "Тот же счёт, волна " + after->RunningWaveLabel + " продолжилась";
            break;
        case CountChange::Another:
            text = after ? "Новый основной счёт: " + after->Pattern + " " + after->Label : "Счёта нет";
            break;
    }
    for (const double target : comparison.TargetsReached)
        text += "; цель " + FormatGeneral(target) + " достигнута";
    if (comparison.BrokenBelow) text += "; отмена ниже " + FormatGeneral(*comparison.BrokenBelow);
    if (comparison.BrokenAbove) text += "; отмена выше " + FormatGeneral(*comparison.BrokenAbove);
    return text;
}

}  // namespace korvane
