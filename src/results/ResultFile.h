#pragma once
// The result file for the trading terminal: a time-stamp line and one line per collected
// count, in Windows-1251 with CR LF line ends.

#include <string>
#include <vector>

#include "data/DateTime.h"
#include "data/PriceHistory.h"
#include "results/ExportPath.h"

namespace korvane {

// The file "ResultAnalysis" + the price file's name inside `folder`: a separator is put
// between unless the folder ends with one ('/' or '\\'); the empty folder is the current one.
std::string ResultFilePath(const std::string& folder, const std::string& symbolFileName);

// The line of one collected count w (UTF-8): its degree MaxDepth - Level, "5" or "3", the
// pattern name, then the label, price and bar time of every point with a price other than 0
// (points 4 and 5 only for five-wave patterns), " Select" when `selected`, and its targets.
std::string FormatResultLine(const TWaves_5& w, int maxDepth, bool selected, const std::vector<TBar>& bars);

// The lines after the counts, which a reader of the counts alone skips as it skips the time
// stamp (they begin with "//"), for the counts in file order (the first on line 2):
//   "//Invalidation N below A above B" for count line N whose running wave has levels that break
//   it (either side may be missing), the prices in the general form;
//   "//Passed N F1 F2 ..." for count line N with targets: one flag per target in its order, 1
//   when the market has reached it (TargetLevelsOf), else 0.
std::vector<std::string> ResultLevelLines(const std::vector<TNode*>& counts, const PriceHistory& history);

// Writes the collected counts to ResultFilePath(folder, history.SymbolFileName), headed by
// "//Modify: " and `now`, followed by their ResultLevelLines, and empties the collection's ExportList. The
// file is replaced whole (WriteFileAtomically): a reader never sees half a file, and one that the user made
// read-only stays as it is. Does nothing, and touches no file, when ExportList is empty.
// Throws IoError naming the path and the system's reason when the file cannot be written;
// the collected counts are discarded all the same.
void WriteResultFile(const std::string& folder, const PriceHistory& history, ExportCollection& collection,
                     const TNode* selectedNode, TDateTime now);

// The current local date and time as a day number.
TDateTime LocalNow();

}  // namespace korvane
