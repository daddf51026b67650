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
#include "run/SavedAnalysis.h"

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
    // The alternates drawn small beside the chart, each over the same bars (AlternateChartCounts),
    // with the line that names it ("Альтернатива 4: ExpandingTriangle 1<-2-3-4-5>  7.27 %").
    std::vector<ChartCount> AlternateCounts;
    std::vector<std::string> AlternateCaptions;
    std::vector<std::string> Footer;  // the file's name, frame, range, settings, time of analysis
    // The path the series was read from: in the document's metadata alone, and never written over.
    std::string PriceFile;
};

inline constexpr std::array<const char*, 4> ReportTableHeader = {"Волна", "Начало", "Конец", "Состояние"};

// The bars a chart first shows of `count`: its CountViewBars with a tenth of their number added
// on each side, as {left edge, span} in bar units; {0, 1} for a count without points.
std::pair<double, double> CountView(const ChartCount& count);

// The bars of a series of `count` bars that the view from `firstBar` across `barSpan` bars
// shows, as {first, last}: first <= last, both in 0 .. count - 1 ({0, 0} without bars), for any
// view however far off the series.
std::pair<std::int32_t, std::int32_t> BarsInView(double firstBar, double barSpan, std::size_t count);

// The page of `input`; a view beyond the chart's (MaxViewBar, MinViewSpan) is brought within it. Throws
// KorvaneError for a count whose data does not read (malformed rules).
ReportPage BuildReportPage(const ReportInput& input);

}  // namespace korvane
