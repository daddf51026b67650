#pragma once
// The order of a run's top-level counts by the evidence each one has: the rules it was seen to
// keep, its Fibonacci fits, the counts found for its waves, how prominent its fixed points are,
// whether its complete waves stay within their ends, and, as one term among them, the pattern's
// prior; and each count's confidence, the chance that it is the true count. PatternScore keeps
// its meaning; the key and the confidence are stored beside it.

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
    // price after its start bar), unless the wave's best subcount has a point beyond that end
    // (a triangle ending at E, a running flat, a truncated fifth end inside their waves).
    int EndsPassed = 0;
    int FixedPoints = 0;  // points with a price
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
};

// How a count's key turns into its confidence among the run's counts: count i gets
// exp(Key * key_i) / (exp(N) + sum of exp(Key * key_j) over all counts), where the weight of "the
// true count is none of these" is N = NoneBase + NoneSlope * (the run's highest key). Counts
// share the evidence this way instead of each claiming it, and a count ranked higher is never
// less confident than one below it.
struct ConfidenceModel {
    double Key;
    double NoneBase;
    double NoneSlope;
};

// Chosen on the quality lab's tuning set (docs/ranking.md tells how).
inline constexpr EvidenceWeights WaveStartWeights{0.0397,  0.0142, -0.0106, -0.1441, 0.05,
                                                  -0.1337, 0.0541, 0.4117,  -1.0,    -0.0031};
inline constexpr EvidenceWeights OpenBothWeights{0.0397,  0.0142, -0.0042, -0.163, 0.05,
                                                 -0.1337, 0.3945, -0.1537, -1.0,   0.0218};
inline constexpr ConfidenceModel WaveStartConfidence{7.0449, -0.4518, 6.5427};
inline constexpr ConfidenceModel OpenBothConfidence{3.0946, -2.7772, 3.649};

// Measures `count`, a top-level candidate node whose position nodes are filled and ordered.
EvidenceTerms MeasureEvidence(const TNode& count, const SwingPyramid& pyramid,
                              const RangeExtremesTable& extremes);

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
