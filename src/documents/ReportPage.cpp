/*
 * Assembles the content of a one-page count report from an analysis result: title, counts to draw,
 * table, summary, alternates and footer. BuildReportPage does the assembly and takes the visible
 * bar range from its input, while CountView computes such a range for a count. The parts about the
 * chosen count and the top node appear only when these exist; alternates and footer are filled in
 * either case.
 */
#include "documents/ReportPage.h"

#include <algorithm>

#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "results/CountReasons.h"
#include "results/PrimaryCount.h"
#include "scoring/EvaluationState.h"

namespace korvane {
namespace {

// An empty series has to be handled first, because its last index would be -1 and std::clamp needs
// a lower bound not above the upper one. Otherwise a bar outside the series shows the time of the
// nearest end.
std::string BarTime(const PriceHistory& series, std::int32_t bar) {
    if (series.Bars.empty()) return "";
    const auto last = static_cast<std::int32_t>(series.Bars.size()) - 1;
    return FormatDateTime(series.Bars[static_cast<std::size_t>(std::clamp(bar, 0, last))].DateTime,
                          "yyyy.mm.dd hh:nn");
}

// Either level may be absent. With both, the line reads "ниже" and the lower price, "или", then
// "выше" and the upper one; with one, the joining word is left out.
std::string InvalidationLine(const ChartCount& count, int digits) {
    if (!count.InvalidBelow && !count.InvalidAbove) return "Отмена: нет уровня, все волны завершены";
    std::string text = "Отмена:";
    if (count.InvalidBelow) text += " ниже " + FormatPrice(*count.InvalidBelow, digits);
    if (count.InvalidBelow && count.InvalidAbove) text += " или";
    if (count.InvalidAbove) text += " выше " + FormatPrice(*count.InvalidAbove, digits);
    return text;
}

constexpr double CountViewMargin = 0.1;

}  // namespace

// Returns the first bar and the number of bars to show, with a margin of a tenth of the count's
// length on each side. A count over bars 100 to 199 has 100 bars, which gives a start of 90 and a
// span of 120. The start may be negative for a count near the beginning of the series.
std::pair<double, double> CountView(const ChartCount& count) {
    if (count.Points.empty()) return {0, 1};
    std::int32_t first = count.Points.front().Bar;
    std::int32_t last = first;
    for (const ChartPoint& point : count.Points) {
        // OpenUntil takes part in both bounds, so a point that reaches beyond its own bar widens
        // the view.
        first = std::min({first, point.Bar, point.OpenUntil});
        last = std::max({last, point.Bar, point.OpenUntil});
    }
    const double bars = static_cast<double>(last) - first + 1;
    return {first - bars * CountViewMargin, bars * (1 + 2 * CountViewMargin)};
}

// The result, its History and its Position are dereferenced without a check, so the input must
// supply them. The page keeps a pointer to the price series, which therefore has to outlive it.
ReportPage BuildReportPage(const ReportInput& input) {
    const AnalysisResult& result = *input.Result;
    const PriceHistory& series = *result.History;
    const ChartCount* chosen = ChosenChartCount(input.Counts);
    ReportPage page;
    page.Series = &series;
    page.FirstBar = input.FirstBar;
    page.BarSpan = input.BarSpan;
    page.AnalysedFirst = result.Range.FirstBar;
    page.AnalysedLast = result.Range.LastBar;
    page.Title = "Волновой анализ " + series.SymbolFileName + ", " + input.Frame;
    if (chosen != nullptr) {
        page.Title += ": " + chosen->Name;
        for (const ChartCount& count : input.Counts) {
            if (!ShownAtDegrees(count, *chosen, input.ShownDegrees)) continue;
            // The index is taken before the count is appended, so it is the position among the
            // counts kept on the page, not in input.Counts. If the first two are filtered out and
            // the third is chosen, it is 0. The comparison is by address, so the loop must go by
            // reference.
            if (&count == chosen) page.ChosenIndex = static_cast<std::int32_t>(page.Counts.size());
            page.Counts.push_back(count);
        }
        page.Table = CountTableRows(*chosen, series);
    }
    if (input.Top != nullptr) {
        const TWaves_5& top = *input.Top->Ptr;
        page.Subtitle =
            "Счёт: " + input.Top->Text + " " + top.Formula + "   оценка " + FormatFixed2(top.PatternScore);
        if (result.Search == SearchMode::Extended) {
            const std::string reasons = CountReasons(top, ReasonLanguage::Russian);
            // AddOwnCountLines finds this line by its opening words, so a change of wording has to
            // be made there too.
            page.Summary.push_back("Уверенность: " + FormatWholePercent(top.Confidence) +
                                   (reasons.empty() ? "" : "; " + reasons));
        }
        page.Summary.push_back("Вероятность паттерна: " + FormatFixed2(top.PatternProbability));
    }
    // The caller's notes stand between the lines about the top node and the invalidation level.
    page.Summary.insert(page.Summary.end(), input.Notes.begin(), input.Notes.end());
    if (chosen != nullptr) page.Summary.push_back(InvalidationLine(*chosen, series.PriceDigits));

    // Ranks the children of the analysed position, independently of the chosen count, so the
    // alternates are listed even when nothing is chosen.
    EvaluationState state(series.Bars);
    page.Alternates =
        PrimaryCountLines(ChoosePrimaryAndAlternates(result.Position->Child, state), result.Search);

    page.Footer.push_back("Файл: " + input.PriceFile);
    page.Footer.push_back(
        "Период: " + input.Frame + "   Диапазон: " + BarTime(series, result.Range.FirstBar) + " – " +
        BarTime(series, result.Range.LastBar) + " (бары " + std::to_string(result.Range.FirstBar) + ".." +
        std::to_string(result.Range.LastBar) + ")");
    page.Footer.push_back(
        "Настройки: не более " + std::to_string(result.MaxPoints) + " точек, " +
        (result.Search == SearchMode::Extended ? "расширенный поиск" : "буквальный поиск") + ", " +
        (result.Range.WaveStart ? "начало диапазона — старт волны" : "открыт с обеих сторон"));
    page.Footer.push_back("Время анализа: " + FormatDateTime(result.FinishedAt, "yyyy.mm.dd hh:nn:ss"));
    return page;
}

}  // namespace korvane
