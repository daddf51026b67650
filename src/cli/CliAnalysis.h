#pragma once
// What `analyze`, `export` and `scan` share: the analysis options and one analysis run on the
// command line.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "data/PriceHistory.h"
#include "rules/RuleLibrary.h"
#include "run/AnalysisRun.h"
#include "run/NoiseTest.h"
#include "scoring/Invalidation.h"

namespace CLI {
class Option;
class Validator;
}  // namespace CLI

namespace korvane {

// Upper bounds of --depth and --top, so that a usage error names a plain range. No count tree
// is nearly 1000 degrees deep (each degree splits a wave into at least three).
inline constexpr int MaxDepthOption = 1000;
inline constexpr int MaxTopOption = 1'000'000;
// Upper bound of options that count bars, which a file longer than this could not be loaded for.
inline constexpr int MaxBarsOption = std::numeric_limits<std::int32_t>::max();

struct CliAnalysisOptions {
    std::string priceFile;
    std::string rulesFile = "modern75.rls";
    int maxPoints = PointLimit::Default;
    std::vector<std::string> range;  // empty, or the first and last bar time, "yyyymmddhhnn"
    bool waveStart = false;
    SearchMode search = SearchMode::Extended;
};

// Says on `err` which format a file was read in, unless it is the terminal's MetaTrader 4
// export that every other one is told from.
void ReportPriceFormat(const PriceHistory& history, std::ostream& err);

// Loads a price file; its format (ReportPriceFormat) and its PriceFileWarnings go to io.err.
// Throws CliFailure for a path that is a FIFO or socket, which could block the load forever.
void LoadCliPriceFile(const std::string& path, PriceHistory& history, CliStreams& io);

// Lets `option` take only times written as yyyymmddhhnn (twelve digits of a real date and time,
// as ReadRangeEdit reads them): anything else is a usage error that names the option and the
// text, so that a mistyped time never quietly widens what a command looks at.
CLI::Option* TakeDateTimes(CLI::Option* option);

// Adds --rules, --max-points, --range, --wave-start and --search to `command`: everything that tells an
// analysis how to run, whatever price files the command takes.
void AddAnalysisSettingOptions(CLI::App& command, CliAnalysisOptions& options);

// Adds FILE and the setting options.
void AddAnalysisOptions(CLI::App& command, CliAnalysisOptions& options);

// The loaded inputs and the finished analysis; the result refers into the library and shares the
// history.
struct CliAnalysis {
    std::shared_ptr<const PriceHistory> history;
    std::unique_ptr<RuleLibrary> library;
    std::unique_ptr<AnalysisResult> result;
};

// The prices that break a count: "below L", "above H" or "below L or above H", rounded to
// `digits` (the price file's), or in general form where the digits are not known.
std::string InvalidationLevelsText(const TInvalidation& levels, std::optional<int> digits);

// Seeds from 0 up, written in digits: CLI11 reads "-1" as the largest seed.
CLI::Validator SeedRange();

// "stronger than noise in 47 of 50 copies" or "not stronger than noise: 21 of 50", as
// NoiseTestText says it in the window; "no primary count to test" without one.
std::string NoiseTestSummary(const NoiseTestResult& test);

// `files` with each "-" replaced by the names on `in`, one a line (a carriage return before the
// line feed and blank lines ignored), so that a long list can come from find or a pipe.
std::vector<std::string> ExpandFileList(const std::vector<std::string>& files, std::istream& in);

// Loads `rulesFile`, sending rule-file position messages to `err`. Throws KorvaneError for a
// rule file that cannot be read, and CliFailure for a library without a pattern.
std::unique_ptr<RuleLibrary> LoadCliRuleLibrary(const std::string& rulesFile, std::ostream& err);

// The run settings that the options' range, wave start and search name.
AnalysisSettings SettingsOf(const CliAnalysisOptions& options);

// Runs one analysis of `history` with `library` under `settings` and the point limit `maxPoints`,
// on the calling thread, as AnalyseHistory does.
std::unique_ptr<AnalysisResult> AnalyseWithSettings(const AnalysisSettings& settings, int maxPoints,
                                                    std::shared_ptr<const PriceHistory> history,
                                                    const RuleLibrary& library, std::ostream& err,
                                                    bool showProgress);

// Runs one analysis of `history` with `library` under the options' range and point limit, on
// the calling thread. The warning about a range that names no bar times goes to `err`; so does
// the progress line when `showProgress`. Throws CliFailure for a run that ended by an error.
std::unique_ptr<AnalysisResult> AnalyseHistory(const CliAnalysisOptions& options,
                                               std::shared_ptr<const PriceHistory> history,
                                               const RuleLibrary& library, std::ostream& err,
                                               bool showProgress);

// Whether the progress line goes to `err`: the process's own stderr on a terminal.
bool ShowsProgress(const std::ostream& err);

// Throws CLI::ValidationError, a usage error, for a --range whose FROM is after its TO.
void RequireOrderedRange(const CliAnalysisOptions& options);

// Loads the price file and the rules and runs one analysis. A --range whose FROM is after its TO
// is a usage error (RequireOrderedRange). Rule-file position messages go to
// io.err; so does a progress line when io.err is a terminal. Throws KorvaneError for a file
// that cannot be read and CliFailure for a library without a pattern or a run that ended by
// an error.
std::unique_ptr<CliAnalysis> RunCliAnalysis(const CliAnalysisOptions& options, CliStreams& io);

}  // namespace korvane
