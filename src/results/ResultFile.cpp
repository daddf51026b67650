/*
 * Builds and writes the text through which the terminal receives the chosen counts: a time stamp,
 * one line for each count, then lines starting with "//" that give break prices and passed targets
 * and refer to the count lines by number. WriteResultFile joins these parts. CollectExportPath
 * must have filled the collection first, since the count lines need its MaxDepth and the Level of
 * each record.
 */
#include "results/ResultFile.h"

#include <chrono>
#include <ctime>

#include "data/FileAccess.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"
#include "results/CountLevels.h"
#include "results/WaveLabel.h"
#include "rules/RuleLibrary.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

void AppendPoint(std::string& line, const std::string& label, const TWaves_5& w, int k,
                 const std::vector<TBar>& bars) {
    // IWave[k] must be a valid index into `bars`.
    const auto point = static_cast<std::size_t>(k);
    line += ' ';
    line += label;
    line += ' ';
    line += FormatGeneral(w.VWave[point]);
    line += ' ';
    line += FormatDateTime(bars[static_cast<std::size_t>(w.IWave[point])].DateTime, "yyyy.mm.dd hh:nn");
}

}  // namespace

std::string ResultFilePath(const std::string& folder, const std::string& symbolFileName) {
    // An empty folder gets no separator, which leaves a relative file name rather than one at the
    // root.
    const bool separated = folder.empty() || folder.back() == '/' || folder.back() == '\\';
    return folder + (separated ? "" : "/") + "ResultAnalysis" + symbolFileName;
}

std::string FormatResultLine(const TWaves_5& w, int maxDepth, bool selected, const std::vector<TBar>& bars) {
    const TPatternDescription& p = *w.WaveArr;
    // Depth is written inverted: with a greatest depth of 3, the count at depth 1 gets 2 and the
    // deepest gets 0.
    std::string line = std::to_string(maxDepth - w.Level);
    const int lastPoint = LastPointOf(p);
    line += ' ';
    line += std::to_string(lastPoint);
    line += ' ';
    line += w.s;
    // Points without a fixed price are left out, so a line may hold fewer points than its last
    // point number suggests; the label tells which point is meant.
    if (w.VWave[0] != 0) AppendPoint(line, "0", w, 0, bars);
    for (int k = 1; k <= lastPoint; ++k) {
        if (w.VWave[static_cast<std::size_t>(k)] != 0) AppendPoint(line, WaveLabel(p, k), w, k, bars);
    }
    if (selected) line += " Select";
    if (!w.Targets.empty()) {
        line += " Targets";
        for (const std::string& target : w.Targets) {
            line += ' ';
            line += target;
        }
    }
    return line;
}

std::vector<std::string> ResultLevelLines(const std::vector<TNode*>& counts, const PriceHistory& history) {
    std::vector<std::string> lines;
    EvaluationState state(history.Bars);
    int lineNumber = 1;  // the time stamp's
    for (const TNode* node : counts) {
        ++lineNumber;
        const TWaves_5& w = *node->Ptr;
        if (const std::optional<TInvalidation> levels = InvalidationLevelsOf(w, state);
            levels && (levels->Below || levels->Above)) {
            std::string line = "//Invalidation " + std::to_string(lineNumber);
            if (levels->Below) line += " below " + FormatGeneral(*levels->Below);
            if (levels->Above) line += " above " + FormatGeneral(*levels->Above);
            lines.push_back(std::move(line));
        }
        if (!w.Targets.empty()) {
            std::string line = "//Passed " + std::to_string(lineNumber);
            // A target that is not a usable number also gives 0, so the flags still match the
            // targets one for one.
            for (const std::optional<TargetLevel>& target : TargetLevelsOf(w, history))
                line += target && target->Passed ? " 1" : " 0";
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

void WriteResultFile(const std::string& folder, const PriceHistory& history, ExportCollection& collection,
                     const TNode* selectedNode, TDateTime now) {
    // With nothing collected, an existing result file is left as it is.
    if (collection.ExportList.empty()) return;
    std::string text = "//Modify: " + FormatDateTime(now, "yyyy.mm.dd hh:nn:ss") + "\r\n";
    for (const TNode* node : collection.ExportList) {
        text += Utf8ToCp1251(
            FormatResultLine(*node->Ptr, collection.MaxDepth, node == selectedNode, history.Bars));
        text += "\r\n";
    }
    // Must run before the list is cleared below, and follow the count lines so that the numbers it
    // quotes hold.
    for (const std::string& line : ResultLevelLines(collection.ExportList, history)) text += line + "\r\n";
    // The counts of this export are used up whether or not the file can be written.
    collection.ExportList.clear();

    // The terminal may read the file at any moment: it sees the old one or the new one whole.
    WriteFileAtomically(ResultFilePath(folder, history.SymbolFileName), text);
}

TDateTime LocalNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
}

}  // namespace korvane
