#pragma once
// The order of a run's top-level counts by the evidence each one has: the rules it was seen to
// keep, its Fibonacci fits, the counts found for its waves, how prominent its fixed points are,
// whether its complete waves stay within their ends, and, as one term among them, the pattern's
// prior; and each count's confidence, the chance that it is the true count. PatternScore keeps
// its meaning; the key and the confidence are stored beside it.

#include <vector>

#include "scoring/RangeExtremes.h"
#include "search/CandidateTree.h"
#include "swings/SwingPyramid.h"

namespace korvane {

// What is known of one top-level count, term by term.
struct EvidenceTerms {
    double Prior = 0;        // the pattern's probability as a fraction (0.45 for 45 %)
    double Fibonacci = 0;    // the count's Fibonacci score
    int RulesHeld = 0;       // rules that held
    int RulesUndecided = 0;  // rules that could not be decided
    // Of each visible wave with counts of its own, the best one's subwave score, summed: waves
    // explained by accepted subdivisions add up, so a count pinned by more of them gains more.
    double Subdivisions = 0;
    int WavesExplained = 0;  // visible waves with at least one accepted subcount
    int VisibleWaves = 0;
    // How far up the swing pyramid the count's least prominent fixed point still stands:
    // ln(1 + threshold multiple of the coarsest level holding it) over the same of the
    // coarsest level; 0 to 1.
    double Prominence = 0;
    // Complete waves whose bars pass their own end (a rising wave with a High above its end
    // price after its start bar) as a truncated fifth does (WaveEnd::Truncated), or, in the
    // literal search, where nothing allows it (WaveEnd::Short). A triangle's, a running flat's
    // and a double or triple three's ends are free.
    int EndsPassed = 0;
    int FixedPoints = 0;  // points with a price
    // The same evidence per wave, so that a count is not preferred for having more waves: a
    // five-wave count over the points of a three-wave one sums more subdivisions and explains
    // more waves whether or not it is the better reading.
    double SubdivisionsPerWave = 0;  // Subdivisions / VisibleWaves
    double ExplainedShare = 0;       // WavesExplained / VisibleWaves
    double UndecidedShare = 0;       // RulesUndecided / (RulesHeld + RulesUndecided)
};

// The weight of each term in the key (a weighted sum); one set per kind of run.
struct EvidenceWeights {
    double Prior;
    double Fibonacci;
    double RulesHeld;
    double RulesUndecided;
    double Subdivisions;
    double WavesExplained;
    double VisibleWaves;
    double Prominence;
    double EndsPassed;
    double FixedPoints;
    double SubdivisionsPerWave;
    double ExplainedShare;
    double UndecidedShare;
};

// How a count's key turns into its confidence among the run's counts: count i gets
// exp(Key * key_i) / (exp(N) + sum of exp(Key * key_j) over all counts), where the weight of "the
// true count is none of these" is N = NoneBase + NoneSlope * (the run's highest key) +
// NonePerCount * ln(1 + the number of counts). Counts share the evidence this way instead of each
// claiming it, and a count ranked higher is never less confident than one below it. Learnt with
// series that hold no structure beside those that do, so that "none" is a real answer.
struct ConfidenceModel {
    double Key;
    double NoneBase;
    double NoneSlope;
    double NonePerCount;
};

// Chosen on the quality lab's tuning set with tools/tune_evidence.py (docs/ranking.md tells how;
// a test holds its table to these numbers).
inline constexpr EvidenceWeights WaveStartWeights{
    .Prior = 0.0397,
    .Fibonacci = 0.0185,
    .RulesHeld = -0.03,
    .RulesUndecided = -0.3215,
    .Subdivisions = 0,
    .WavesExplained = 0,
    .VisibleWaves = 0.1035,
    .Prominence = 0.4117,
    .EndsPassed = -1.0,
    .FixedPoints = 0,
    .SubdivisionsPerWave = 0.2,
    .ExplainedShare = -0.5048,
    .UndecidedShare = 0.102,
};
inline constexpr EvidenceWeights OpenBothWeights{
    .Prior = 0.0397,
    .Fibonacci = 0.0185,
    .RulesHeld = 0.042,
    .RulesUndecided = -0.1202,
    .Subdivisions = 0,
    .WavesExplained = 0,
    .VisibleWaves = 0.1566,
    .Prominence = -0.1076,
    .EndsPassed = -1.0,
    .FixedPoints = 0.1014,
    .SubdivisionsPerWave = 0.2,
    .ExplainedShare = -0.3744,
    .UndecidedShare = 0.078,
};
inline constexpr ConfidenceModel WaveStartConfidence{
    .Key = 7.0801, .NoneBase = 1.8914, .NoneSlope = 6.1033, .NonePerCount = -0.261};
inline constexpr ConfidenceModel OpenBothConfidence{
    .Key = 5.4961, .NoneBase = -0.293, .NoneSlope = 5.0234, .NonePerCount = 0.2422};

// Measures `count`, a top-level candidate node whose position nodes are filled and ordered.
EvidenceTerms MeasureEvidence(const TNode& count, const SwingPyramid& pyramid,
                              const RangeExtremesTable& extremes);

// The sum over the terms of EvidenceTermRows (search/EvidenceParts.h) of weight x value.
double EvidenceKey(const EvidenceTerms& terms, const EvidenceWeights& weights);

// The weights RankByEvidence ranks by: those of a run from a wave start, or of one open at both
// ends.
const EvidenceWeights& RankingWeights(bool waveStart);

// Writes each count's key (EvidenceKey) and confidence in percent (Confidence) to its record
// and orders the counts below `position` by key, highest first; equal keys keep their order.
// `waveStart`: the counts of a run from a wave start, else of one open at both ends.
void RankByEvidence(TNode& position, const SwingPyramid& pyramid, const RangeExtremesTable& extremes,
                    bool waveStart);

}  // namespace korvane
