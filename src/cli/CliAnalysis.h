#pragma once
// What `analyze` and `export` share: the analysis options and one analysis run on the
// command line.

#include <memory>
#include <string>
#include <vector>

#include "run/AnalysisRun.h"
#include "cli/CliCommands.h"
#include "data/PriceHistory.h"
#include "rules/RuleLibrary.h"

namespace korvane {

struct CliAnalysisOptions {
    std::string priceFile;
    std::string rulesFile = "modern75.rls";
    int maxPoints = PointLimit::Default;
    std::vector<std::string> range;  // empty, or the first and last bar time, "yyyymmddhhnn"
    bool waveStart = false;
};

// Adds FILE, --rules, --max-points, --range and --wave-start to `command`.
void AddAnalysisOptions(CLI::App& command, CliAnalysisOptions& options);

// The loaded inputs and the finished analysis; the result refers into the other two.
struct CliAnalysis {
    PriceHistory history;
    std::unique_ptr<RuleLibrary> library;
    std::unique_ptr<AnalysisResult> result;
};

// Loads a rule library; position messages go to io.err. Throws as LoadRuleFile.
std::unique_ptr<RuleLibrary> LoadCliRules(const std::string& rulesFile, CliStreams& io);

// Loads the price file and the rules and runs one analysis. Rule-file position messages go to
// io.err; so does a progress line when io.err is a terminal. Throws KorvaneError for a file
// that cannot be read and CliFailure for a run that ended by an error.
std::unique_ptr<CliAnalysis> RunCliAnalysis(const CliAnalysisOptions& options, CliStreams& io);

}  // namespace korvane
