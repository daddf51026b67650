#pragma once
// What the one-page report of a chosen count says, before any painting: its title, the counts
// the chart draws and the bars in view, the count's table, its confidence and invalidation, the
// primary count with its alternates, and where the analysis came from. No Qt: the painter lays
// this out on a page.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "results/ChartCounts.h"
#include "run/AnalysisRun.h"

namespace korvane {

// The chosen count of one result as a chart shows it.
struct ReportInput {
    const AnalysisResult* Result = nullptr;  // its History is the series the counts refer to
    const TNode* Top = nullptr;              // the top count of the chosen path
    std::vector<ChartCount> Counts;          // BuildChartCounts of the chosen path
    int ShownDegrees = 2;
    double FirstBar = 0;  // the bars in view: the left edge and the span, as the chart's geometry has them
    double BarSpan = 1;
    std::string Frame;      // the terminal's name of the frame shown, such as "H1"
    std::string PriceFile;  // the path the series was read from
    // What the front end has learnt of the primary count beyond the analysis (the noise test,
    // the walk-forward's verdict on the file), one line each under the confidence.
    std::vector<std::string> Notes;
};

struct ReportPage {
    std::string Title;     // "Волновой анализ EURUSD60, H1: Impulse"
    std::string Subtitle;  // the count's formula and score
    // The chart: the series, the counts drawn (the top count first), the bars in view.
    const PriceHistory* Series = nullptr;
    std::vector<ChartCount> Counts;
    std::int32_t ChosenIndex = 0;  // of Counts
    double FirstBar = 0;
    double BarSpan = 1;
    std::int32_t AnalysedFirst = 0;  // the analysed range, shaded
    std::int32_t AnalysedLast = 0;
    std::vector<std::array<std::string, 4>> Table;  // CountTableRows of the chosen count
    std::vector<std::string> Summary;               // confidence and invalidation, one line each
    std::vector<std::string> Alternates;  // the primary and its alternates, as the window shows them
    std::vector<std::string> Footer;      // file, frame, range, settings, time of analysis
};

inline constexpr std::array<const char*, 4> ReportTableHeader = {"Волна", "Начало", "Конец", "Состояние"};

// The bars a chart first shows of `count`: its points' bars with a tenth of their number added on
// each side, as {left edge, span} in bar units; {0, 1} for a count without points.
std::pair<double, double> CountView(const ChartCount& count);

// The page of `input`. Throws KorvaneError for a count whose data does not read (malformed rules).
ReportPage BuildReportPage(const ReportInput& input);

}  // namespace korvane
