#pragma once
// The walk-forward evaluation: at regular bars, analyse only the bars a trader had then, take
// the top count's target zone and invalidation levels, and see which one the later bars reach
// first. The same zones and levels are laid over null models in the same pass: paths
// bootstrapped from the file's own bar-to-bar changes (single bars drawn at random, and blocks
// of consecutive bars that keep the market's calm and busy spells), and the real future with
// the forecast mirrored around the anchor close.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/PriceHistory.h"
#include "data/TimeFrame.h"
#include "results/FrameAgreement.h"
#include "rules/RuleLibrary.h"
#include "run/Bootstrap.h"
#include "search/WaveSearch.h"

namespace korvane {

struct WalkForwardSettings {
    int Window = 1000;              // bars analysed at each anchor, the anchor bar last
    int Step = 50;                  // bars from one anchor to the next
    int Horizon = 200;              // bars after the anchor that are watched
    int MaxPoints = 12;             // the point limit of each analysis
    bool WaveStartAtSwing = false;  // analyse from the last major swing before the window as a wave start
    SearchMode Search = SearchMode::Extended;  // the top-level search of each analysis
    // The bootstrap null models by their mean block length in bars: 1 draws every bar on its
    // own (the random walk), a longer one draws stretches of consecutive bars.
    std::vector<int> MeanBlockLengths{1, 20, 60};
    int NullPaths = 100;     // bootstrap paths per anchor and null model
    std::uint64_t Seed = 1;  // of the bootstrap; each anchor derives its own from it
    int Workers = 2;         // threads analysing anchors at the same time
    // When set, each evaluated anchor's count is compared with the count of the same bars
    // gathered into this higher frame (FrameAgreement), and Summarise groups by the verdict.
    std::optional<TimeFrame> HigherFrame;
};

// What the top count at an anchor forecasts for its running wave.
struct Forecast {
    bool Rising = true;           // the running wave travels up
    double Near = 0;              // the zone's nearer bound along the travel (its Min target)
    double Far = 0;               // the farther one (its Max target)
    std::optional<double> Below;  // a Low below it breaks the count
    std::optional<double> Above;  // a High above it breaks the count
};

// The same forecast for the opposite direction: every price p mirrored to 2 * pivot - p.
Forecast Mirrored(const Forecast& forecast, double pivot);

enum class Outcome : std::uint8_t {
    Target,       // a bar reached the zone's nearer bound before any bar broke the count
    Invalidated,  // a bar broke the count before any bar reached the zone
    Both,         // the first bar to do either did both: the order inside a bar is unknown
    Neither,      // nothing happened within the bars watched
};

struct FollowedForecast {
    Outcome Result = Outcome::Neither;
    int Bars = 0;  // bars after the anchor up to the deciding one (1 = the next bar); 0 for Neither
};

// Which comes first along `future` (the bars after the anchor, in order).
FollowedForecast FollowForecast(const Forecast& forecast, std::span<const TBar> future);

// The Wilson score interval of `successes` out of `trials` at the normal quantile `z` (1.96 for
// 95 %); [0, 1] when there are no trials.
struct Interval {
    double Low = 0;
    double High = 1;
};
Interval WilsonInterval(double successes, double trials, double z = 1.959963984540054);

// The share of a null model's paths that ended each way.
struct OutcomeShares {
    double Target = 0;
    double Invalidated = 0;
    double Both = 0;
    double Neither = 0;
};

// The state of one anchor.
enum class AnchorStatus : std::uint8_t {
    NoCount,         // the analysis found no count
    NoForecast,      // the top count has no running wave, or no target zone
    AlreadyReached,  // the running wave had reached its zone by the anchor: nothing to forecast
    Evaluated,
};

struct AnchorRecord {
    std::int32_t Bar = 0;  // the anchor, the last bar analysed
    TDateTime Time = 0;
    double Close = 0;
    AnchorStatus Status = AnchorStatus::NoCount;
    std::string Pattern;  // the top count's pattern
    std::string Formula;
    std::vector<std::int32_t> FixedBars;  // the bars of its fixed points, in the whole series' numbering
    int Wave = 0;                         // its running wave
    std::string WaveLabel;                // that wave's label as the result tree shows it
    Forecast Prediction;
    FollowedForecast Korvane;  // the forecast on the real future
    FollowedForecast Flipped;  // the mirrored forecast on the real future
    // With the higher frame's count at the anchor, of an evaluated anchor with a HigherFrame.
    FrameAgreement Higher = FrameAgreement::Unknown;
    // Per bootstrap null model, in the order of MeanBlockLengths; empty unless Evaluated.
    std::vector<OutcomeShares> Walks;
};

// The anchors of a series of `barCount` bars: every Step-th bar from Window - 1 on that still
// has Horizon bars after it.
std::vector<std::int32_t> AnchorBars(std::int32_t barCount, const WalkForwardSettings& settings);

// The first bar of the stretch analysed at `anchor`: Window - 1 bars before it, or with
// WaveStartAtSwing the later of the highest High and the lowest Low among the Window bars
// before that (the window's own first bar when there are none).
std::int32_t AnalysedFrom(std::span<const TBar> bars, std::int32_t anchor,
                          const WalkForwardSettings& settings);

// Told after each anchor; called from the workers, one call at a time.
class WalkForwardProgress {
public:
    virtual ~WalkForwardProgress() = default;
    virtual void AnchorDone(std::size_t done, std::size_t total) = 0;
};

// Evaluates every anchor of `history` with `library`, in anchor order whatever the workers'
// order. Each analysis sees only the bars from AnalysedFrom to its anchor and searches the
// top level as settings.Search says. Every null model's path number i at an anchor has the
// same seed, whatever the search. Throws
// std::runtime_error with the run's message when an analysis ends by an error.
std::vector<AnchorRecord> WalkForward(const PriceHistory& history, const RuleLibrary& library,
                                      const WalkForwardSettings& settings, WalkForwardProgress* progress);

// A bootstrap null model's hits over a group of anchors.
struct NullHits {
    double Targets = 0;  // expected number over the group's anchors
    double Trials = 0;   // paths over the group's anchors
    Interval Rate;
};

// Hit rates of a group of evaluated anchors.
struct GroupSummary {
    std::string Kind;  // "all", "pattern" or "wave"
    std::string Name;
    int Anchors = 0;  // evaluated ones
    int KorvaneTargets = 0;
    int KorvaneInvalidated = 0;
    int FlippedTargets = 0;
    double MeanBarsToTarget = 0;  // over the Korvane targets; 0 without any
    Interval KorvaneRate;
    Interval FlippedRate;
    std::vector<NullHits> Walks;  // per bootstrap null model, in the order of MeanBlockLengths
};

// "all", then one group per pattern and one per running wave ("wave " + its label, e.g. "wave 5>"),
// each kind sorted by name; with a HigherFrame then one group per verdict of the agreement
// (kind "agreement", AgreementName) and "agrees" for both verdicts that agree. Only evaluated anchors count;
// a hit is Outcome::Target.
std::vector<GroupSummary> Summarise(const std::vector<AnchorRecord>& records,
                                    const WalkForwardSettings& settings);

// How much the top count of one anchor is still the top count at the next one.
struct LabelStability {
    int Pairs = 0;         // consecutive anchors of which at least one has a count
    int Kept = 0;          // of them, both with the same pattern and the same fixed-point bars
    double Stability = 1;  // mean over the pairs of the Jaccard index of the fixed-point bars, 0 when
                           // the pattern differs or one has no count; 1 without pairs
    int Pivots = 0;        // bars that some top count used as a fixed point
    double MeanLag = 0;    // confirmation lag: bars from a pivot to the first anchor whose top
    double MedianLag = 0;  // count uses it as a fixed point, mean and median over the pivots
};

// The label stability and confirmation lag of `records`, in anchor order.
LabelStability MeasureLabelStability(const std::vector<AnchorRecord>& records);

// How a hit-rate interval compares with a null model's: "better", "worse" (no overlap) or
// "same" (they overlap).
std::string Verdict(const Interval& korvane, const Interval& null);

}  // namespace korvane
