#pragma once
// A saved analysis done again on the command line: its files checked against the present ones,
// every run repeated, and the count chosen in each tree chosen again.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "data/PriceHistory.h"
#include "rules/RuleLibrary.h"
#include "run/AnalysisRun.h"
#include "run/SavedAnalysis.h"
#include "workspace/Workspace.h"

namespace korvane {

struct ReplayedRun {
    SavedRun Saved;
    const AnalysisResult* Result = nullptr;  // kept by the workspace
    // The chosen path's nodes, chosen again; nothing when none was saved or the tree has no
    // such path now.
    std::optional<std::vector<TNode*>> Chosen;
};

struct ReplayedAnalysis {
    std::string Path;  // the saved analysis' file
    SavedAnalysis Saved;
    std::string
        Frame;  // the frame shown: the saved one when offered (a derived one too), else the file's own
    std::unique_ptr<Workspace> Work;  // the reopened analysis: file, library, results, choice
    std::vector<ReplayedRun> Runs;
};

// Reads the saved analysis at `path` and repeats its runs on the files it names. A file that
// changed since is said on io.err, and the present one is counted. Throws IoError or
// SavedAnalysisError naming the file, and CliFailure for a price file or library that is gone.
std::unique_ptr<ReplayedAnalysis> ReplaySavedAnalysis(const std::string& path, CliStreams& io);

// What the window shows of it: per run its result's caption and settings, the primary count with
// its alternates, and the chosen path as the tree's items name it; then the chart's frame, bars
// in view and degrees.
void PrintReplayedAnalysis(const ReplayedAnalysis& replayed, std::ostream& out);

}  // namespace korvane
