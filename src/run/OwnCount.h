#pragma once
// The trader's own count: a pattern, a label and points that the trader marks, evaluated by the
// search's own scoring, refined into subwaves by the search's own searches, keyed by the
// ranking's own function, and looked up among the counts that the automatic run of the same
// range finds.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Errors.h"
#include "run/AnalysisRun.h"
#include "scoring/CandidateScoring.h"
#include "scoring/Invalidation.h"
#include "search/EvidenceRanking.h"

namespace korvane {

// A count the trader marks: a pattern of the library, a label it allows, and the label's fixed
// points in time order (an open start is the analysed range's first bar, a running end its last
// bar, as the search places them).
struct OwnCount {
    std::string Pattern;
    std::string Formula;
    std::vector<std::int32_t> Bars;
    std::vector<double> Prices;

    bool operator==(const OwnCount&) const = default;
};

// A count that cannot be checked as given: an unknown pattern, a label the pattern does not
// allow, too few or too many points, points out of time order or off the bars. The message
// names the point (by its number in the label, 0..5) where one is at fault.
class OwnCountError : public KorvaneError {
public:
    using KorvaneError::KorvaneError;
};

// The labels a trader may give a count of `pattern`: those the searches give it.
std::vector<std::string> OwnCountLabels(const TPatternDescription& pattern);

// The numbers (0..5) of the points a label fixes, in order: the points the trader marks.
std::vector<int> FixedPointsOf(std::string_view formula);

// Prices for fixed points on `pointBars` under `formula` when the trader gave none: each point
// at its bar's High where it is a top, at its Low where it is a bottom, in the direction whose
// tops and bottoms alternate (rising first when both or neither do).
std::vector<double> ExtremePrices(const std::vector<TBar>& bars, std::string_view formula,
                                  const std::vector<std::int32_t>& pointBars);

// Throws OwnCountError when `count` cannot be a count of `library` over `bars`.
void RequireWellFormed(const OwnCount& count, const RuleLibrary& library, const std::vector<TBar>& bars);

// Why the count is not among the automatic run's top-level counts.
enum class OwnCountAbsence : std::uint8_t {
    None,             // it is there
    NotTopLevel,      // its label is one no top-level search gives (a complete count, an open start alone)
    Geometry,         // its points do not make a count (direction, a wave beyond its start, a zero wave)
    Rule,             // it breaks a rule
    ShortWaveEnd,     // a wave ends short of its own extreme, which the extended search shows not
    WindowSelection,  // no top-level window of that stretch placed its points
    PointLimit,       // the only windows that held its points were longer than the point limit allows
    NotSearched,      // the run searched nothing (a wave start no count can start from)
};

// One line of the rule trace: a rule the count breaks ("✗ "), one it keeps ("V ") or one that
// could not be decided ("? ").
struct OwnRuleLine {
    const std::string* Text = nullptr;
    bool Broken = false;
    bool Undetermined = false;

    std::string Line() const;
};

inline constexpr const char* BrokenRuleMark = "✗ ";

// What the check found.
struct OwnCountVerdict {
    // The count as the search would hold it: scored (CheckCandidate), its PatternScore with the
    // subwaves' share, EvidenceKey by the ranking's weights; Confidence that of the same count in
    // the run when it is there, else 0.
    TWaves_5 Count;
    CandidateCheck Check;
    EvidenceTerms Terms;
    std::optional<TInvalidation> Invalidation;
    // The count's node in the run's tree, with its subwaves; null after a geometric fault.
    TNode* Node = nullptr;
    const TNode* Found = nullptr;  // the same count among the run's top-level counts
    int Rank = 0;                  // its place there, from 1; 0 when absent
    int Of = 0;                    // the run's top-level counts
    OwnCountAbsence Absence = OwnCountAbsence::None;
    int Level = -1;                // the swing level its waves were refined from
    double PrimaryConfidence = 0;  // of the run's first count; 0 when it has none

    // Broken rules first, then the others in rule order.
    std::vector<OwnRuleLine> RuleTrace() const;
    bool Breaks() const { return Check.Fault != TCandidateFault::None; }
};

struct OwnCountCheck {
    std::unique_ptr<AnalysisResult> Run;  // the automatic run; Verdict points into its tree
    OwnCountVerdict Verdict;
};

// The settings of the automatic run that `count` is looked up in, from the trader's `base`: a
// count that starts at a fixed point and still runs is looked up in a run from its first point
// as a wave start up to the end of `base`'s range (its last bar when it names none); every other
// count in `base`'s own range, searched open at both ends.
AnalysisSettings OwnCountSettings(const OwnCount& count, const AnalysisSettings& base,
                                  const std::vector<TBar>& bars);

// The record the search would build for `count` over the analysed bars `firstBar`..`lastBar`.
TWaves_5 OwnCountRecord(const OwnCount& count, const TPatternDescription& pattern, std::int32_t firstBar,
                        std::int32_t lastBar);

// Checks `count` (RequireWellFormed first) against the run of OwnCountSettings over `history`,
// searching `pyramid` when given (a run's Pyramid over the same bars). Throws OwnCountError for
// a count that is not well formed and KorvaneError when the run fails.
OwnCountCheck CheckOwnCount(std::shared_ptr<const PriceHistory> history, const RuleLibrary& library,
                            const AnalysisSettings& base, const PointLimit& pointLimit, const OwnCount& count,
                            std::shared_ptr<const SwingPyramid> pyramid = nullptr);

// "ваш счёт — 4-й из 126", or why it is not among the run's counts.
std::string OwnCountRankText(const OwnCountVerdict& verdict);

}  // namespace korvane
