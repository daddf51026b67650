#pragma once
// The one-page report of a trader's own count: the report of a chosen count, drawn from the
// count's node in the run that checked it, with what the check found added to its summary.

#include <string>

#include "documents/ReportPage.h"
#include "run/OwnCount.h"

namespace korvane {

// The report input of `check`'s count with its best subcounts down to `depth` degrees, in view
// as a chart first shows it. Null Top when its points make no count.
ReportInput OwnCountReportInput(const OwnCountCheck& check, int depth, const std::string& frame,
                                const std::string& priceFile);

// Adds to `page`'s summary the count's place among the run's counts (OwnCountRankText), the
// primary count's confidence, and each rule the count breaks ("✗ " and the rule).
void AddOwnCountLines(ReportPage& page, const OwnCountVerdict& verdict);

}  // namespace korvane
