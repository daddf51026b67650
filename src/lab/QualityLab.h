#pragma once
// The quality lab: the analysis run on generated series whose true count is known, in both
// run variants, and how often it puts the true count first, among the first three, anywhere
// in its tree, and the true subdivision first below it; with random walks scored against a
// textbook impulse.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lab/LabelledSeries.h"
#include "rules/RuleLibrary.h"
#include "run/AnalysisRun.h"
#include "search/CandidateTree.h"

namespace korvane {

// A count's fixed point matches a true pivot when its bar lies at most this many bars away:
// noise can make a neighbouring bar the extreme that the swing pyramid sees.
inline constexpr std::int32_t PivotToleranceBars = 2;

// The seeds of the two sets: the library is tuned on the first and judged on the second.
inline constexpr std::uint32_t TuningFirstSeed = 1;
inline constexpr std::uint32_t HeldOutFirstSeed = 1'000'001;
inline constexpr int DefaultSeriesCount = 240;

// Whether `count` (a candidate node) is a count of `truth`: the same pattern and number of
// waves, every inner point of the truth fixed in the count and every fixed point of the count
// within PivotToleranceBars of the truth's point.
bool MatchesTrueCount(const TNode& count, const TrueWave& truth);

// Both run variants of one analysis of a series.
enum class RunVariant : std::uint8_t {
    WaveStart,  // from the structure's first bar, marked as a wave start, to the last bar
    OpenBoth,   // the whole series, counts open at both ends
};

// One analysis of `history` in `variant` with the top-level `search`; a wave-start run starts
// at `firstBar`. Throws std::runtime_error with the run's message when it ends by an error.
std::unique_ptr<AnalysisResult> AnalyseVariant(const PriceHistory& history, const RuleLibrary& library,
                                               RunVariant variant, std::size_t firstBar, SearchMode search);

// What ranks a top count in a run with `search`: its EvidenceKey when ranked by evidence, else
// its PatternScore.
double RankingKey(const TWaves_5& count, SearchMode search);

// Confidence in ten bins of 10 points: how many top counts were given a confidence in the bin,
// the sum of those confidences, and how many of them were the true count.
struct ReliabilityBin {
    int Counts = 0;
    double Predicted = 0;  // the sum of the confidences, percent
    int True = 0;
};

// What one run variant gave over a set of series.
struct VariantQuality {
    int Series = 0;
    int First = 0;     // the true count ranked first among the top counts
    int TopThree = 0;  // ranked first to third
    int Anywhere = 0;  // a count of the truth somewhere in the tree
    // Complete waves of true counts found among the top counts whose truth has a pattern, and
    // how many of them show the true count first below them.
    int SubdivisionWaves = 0;
    int SubdivisionFirst = 0;
    // True pattern -> the pattern ranked first when the true count is not ("(none)" when the
    // run found no count) -> how often.
    std::map<std::string, std::map<std::string, int>> Confusion;
    // True pattern -> series, first, top three.
    std::map<std::string, std::array<int, 3>> ByPattern;
    // The true count's ranking key on the textbook impulse (0 when it is not among the top
    // counts) and the best top count's key on each random walk.
    double TextbookScore = 0;
    std::vector<double> WalkScores;
    // Of a run ranked by evidence: its counts' confidence against how often they were true, on
    // the structured series and on the structureless ones (where none is).
    std::array<ReliabilityBin, 10> Reliability{};
    std::array<ReliabilityBin, 10> StructurelessReliability{};
    // The primary count's confidence (0 without counts) on each structureless series and on
    // each of the random walks, in percent.
    std::vector<double> StructurelessPrimary;
    std::vector<double> WalkPrimary;
};

struct QualitySettings {
    std::vector<std::uint32_t> Seeds;
    int RandomWalks = 20;  // seeds 1 to RandomWalks
    int WalkBars = 300;
    int Jobs = 1;
    SearchMode Search = SearchMode::Extended;
    // Series without structure measured beside the structured ones (StructurelessBars), half
    // plain and half clustered; series j takes its length and mean move from the structured
    // series of Seeds[j]. -1: a sixth of the seeds.
    int StructurelessSeries = -1;
    // When set, receives one CSV line per top count of every series (EvidenceTermsHeader):
    // the evidence the ranking weighs and whether the count is the true one.
    std::ostream* EvidenceTerms = nullptr;
};

// The header of the lines MeasureQuality writes to QualitySettings::EvidenceTerms.
extern const char* const EvidenceTermsHeader;

struct QualityReport {
    VariantQuality WaveStart;
    VariantQuality OpenBoth;
};

// Runs both variants on every seed's series and on the random walks with `library`. Throws
// std::runtime_error with the run's message when an analysis ends by an error.
QualityReport MeasureQuality(const RuleLibrary& library, const QualitySettings& settings);

// Removes every rule from every pattern: what is left shows what the search alone can find.
void RemoveAllRules(RuleLibrary& library);

}  // namespace korvane
