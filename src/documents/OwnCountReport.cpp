/*
 * Prepares the report of a trader's own count in two steps around the building of the page:
 * OwnCountReportInput collects what is to be drawn from the checked node, and AddOwnCountLines
 * later extends the finished page's summary with the verdict.
 */
#include "documents/OwnCountReport.h"

#include <string_view>
#include <tuple>
#include <vector>

#include "data/NumberFormat.h"
#include "results/ExportPath.h"

namespace korvane {
namespace {

// Must match the start of the confidence line that BuildReportPage writes, or AddOwnCountLines no
// longer finds it. The primary count's line added below has other words before its colon, so it
// does not match.
constexpr std::string_view ConfidencePrefix = "Уверенность: ";

}  // namespace

ReportInput OwnCountReportInput(const OwnCountCheck& check, int depth, const std::string& frame,
                                const std::string& priceFile) {
    ReportInput input;
    // A plain pointer into the check's run, which must live as long as the returned input is used.
    input.Result = check.Run.get();
    input.Frame = frame;
    input.PriceFile = priceFile;
    TNode* node = check.Verdict.Node;
    if (node == nullptr) return input;
    input.Top = node;
    ExportCollection collection;
    CollectExportPath(node, 1, ExportDepthLimit{false, depth}, collection);
    input.Counts = BuildChartCounts(collection, *check.Run->History, node);
    if (const ChartCount* count = ChosenChartCount(input.Counts))
        std::tie(input.FirstBar, input.BarSpan) = CountView(*count);
    return input;
}

void AddOwnCountLines(ReportPage& page, const OwnCountVerdict& verdict) {
    // A count the run did not rank has no confidence: the page's line would say 0 %.
    if (verdict.Found == nullptr)
        std::erase_if(page.Summary,
                      [](const std::string& line) { return line.starts_with(ConfidencePrefix); });
    page.Summary.push_back(OwnCountRankText(verdict));
    if (verdict.Of > 0)
        page.Summary.push_back("Уверенность основного счёта: " +
                               FormatWholePercent(verdict.PrimaryConfidence));
    for (const OwnRuleLine& line : verdict.RuleTrace()) {
        // Rules that the count keeps are left out of the summary.
        if (line.Broken) page.Summary.push_back(line.Line());
    }
}

}  // namespace korvane
