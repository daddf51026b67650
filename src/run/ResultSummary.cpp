/*
 * Words a run's range, kind of start, point limit and search mode for its result root, once as
 * columns and once as a single line.
 */
#include "run/ResultSummary.h"

#include "data/DateTime.h"

namespace korvane {
namespace {

std::string BarTime(const AnalysisResult& result, std::int32_t bar) {
    const std::vector<TBar>& bars = result.History->Bars;
    // A bar number below zero or past the last bar gives an empty text, so the caller still gets
    // its row or line.
    if (bar < 0 || static_cast<std::size_t>(bar) >= bars.size()) return {};
    return FormatDateTime(bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
}

}  // namespace

CountColumns ResultRootColumns(const AnalysisResult& result) {
    // Range.WaveStart tells whether the run counted from a wave start, WaveStart how that start
    // was chosen. The first is tested first, so an open run is never called moved.
    const char* kind = !result.Range.WaveStart    ? "открытый"
                       : result.WaveStart.Moved() ? "старт сдвинут"
                                                  : "от старта волны";
    return {kind,
            BarTime(result, result.Range.FirstBar),
            BarTime(result, result.Range.LastBar),
            "",
            "",
            "",
            "до " + std::to_string(result.MaxPoints) + " точек"};
}

std::string ResultRootSummary(const AnalysisResult& result) {
    std::string text =
        "Бары " + BarTime(result, result.Range.FirstBar) + " – " + BarTime(result, result.Range.LastBar);
    if (!result.Range.WaveStart) {
        text += ", открытый счёт";
    } else {
        text += ", от старта волны";
        if (result.WaveStart.Moved())
            text += ", начало сдвинуто с " + BarTime(result, result.WaveStart.AskedBar);
    }
    text += ", до " + std::to_string(result.MaxPoints) + " точек в окне";
    text += result.Search == SearchMode::Extended ? ", расширенный поиск" : ", простой поиск";
    return text;
}

}  // namespace korvane
