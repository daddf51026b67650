/*
 * Turns what is known of each top-level count into one number, ranks the counts by it and shares
 * out confidence among them. RankByEvidence drives the rest: it measures each child's terms, forms
 * the weighted key and stores key and parts in the child's record, and only when all keys are
 * known does it compute confidences and sort. Measuring takes the first subcount of a position as
 * its best, so those lists must be ordered beforehand.
 */
#include "search/EvidenceRanking.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "search/EvidenceParts.h"
#include "search/SubwaveScore.h"

namespace korvane {
namespace {

// The threshold multiple of the coarsest level that holds `bar` as a point; 0 when none does.
double CoarsestMultipleHolding(const SwingPyramid& pyramid, std::int32_t bar) {
    for (std::int32_t k = pyramid.LevelCount() - 1; k >= 0; --k) {
        const SwingLevel& level = pyramid.Level(k);
        // The count of points below bar serves as the index where bar would stand; it equals Size
        // when all points lie before bar, hence the bounds test.
        const std::int32_t p = level.CountBelow(bar);
        if (p < level.Size() && level.Bar(p) == bar) return static_cast<double>(pyramid.LevelMultiple(k));
    }
    return 0;
}

// With a coarsest multiple of 4, a point last held at multiple 2 gives ln 3 / ln 5, about 0.68. A
// point that no level holds gives ln 1 = 0 and pulls the whole result to 0; a count with no priced
// point keeps the initial 1.
double Prominence(const TWaves_5& w, const SwingPyramid& pyramid) {
    if (pyramid.LevelCount() == 0) return 0;
    const double top = std::log1p(static_cast<double>(pyramid.LevelMultiple(pyramid.LevelCount() - 1)));
    double least = 1;
    for (std::size_t k = 0; k < 6; ++k) {
        if (w.VWave[k] == 0) continue;
        least = std::min(least, std::log1p(CoarsestMultipleHolding(pyramid, w.IWave[k])) / top);
    }
    return least;
}

// Whether wave k (both ends fixed) has a bar after its start beyond its end price that its best
// subcount does not account for.
bool PassesItsEnd(const TWaves_5& w, int k, const TNode* position, const RangeExtremesTable& extremes) {
    const auto end = static_cast<std::size_t>(k);
    const double endPrice = w.VWave[end];
    const bool rising = endPrice > w.VWave[end - 1];
    std::array<double, 4> range{};
    // The range begins one bar after the wave's start, so the start bar's own extremes cannot
    // count as passing the end.
    extremes.FindRangeExtremes(w.IWave[end - 1] + 1, w.IWave[end], range);
    const double beyond = rising ? range[0] : range[2];
    if (rising ? beyond <= endPrice : beyond >= endPrice) return false;
    if (position == nullptr || position->Child.empty()) return true;
    const TWaves_5& sub = *position->Child.front()->Ptr;
    // A wave rising to 20 with a bar at 22 is excused if the subcount has a point above 20, say
    // 21; a point at exactly 20 is not enough.
    return std::none_of(sub.VWave.begin(), sub.VWave.end(), [&](double price) {
        return price != 0 && (rising ? price > endPrice : price < endPrice);
    });
}

}  // namespace

EvidenceTerms MeasureEvidence(const TNode& count, const SwingPyramid& pyramid,
                              const RangeExtremesTable& extremes) {
    const TWaves_5& w = *count.Ptr;
    EvidenceTerms terms;
    terms.Prior = w.PatternProbability / 100;
    terms.Fibonacci = w.Fibonacci;
    for (const TRuleLine& line : w.RlsStr) ++(line.Undetermined ? terms.RulesUndecided : terms.RulesHeld);
    for (const TNode* position : count.Child) {
        ++terms.VisibleWaves;
        const int k = position->WaveNumber();
        if (!position->Child.empty()) {
            ++terms.WavesExplained;
            terms.Subdivisions += BestSubwaveScore(count, *position);
        }
        const auto end = static_cast<std::size_t>(k);
        // Both ends need a price: 0 marks a point without one, and no direction could be told from
        // it.
        if (w.VWave[end - 1] != 0 && w.VWave[end] != 0 && PassesItsEnd(w, k, position, extremes))
            ++terms.EndsPassed;
    }
    terms.Prominence = Prominence(w, pyramid);
    terms.FixedPoints =
        static_cast<int>(std::count_if(w.VWave.begin(), w.VWave.end(), [](double v) { return v != 0; }));
    return terms;
}

// Each product here has its row in EvidenceParts.cpp; a term added to only one of the two would
// make the parts miss the key's total.
double EvidenceKey(const EvidenceTerms& terms, const EvidenceWeights& weights) {
    return weights.Prior * terms.Prior + weights.Fibonacci * terms.Fibonacci +
           weights.RulesHeld * terms.RulesHeld + weights.RulesUndecided * terms.RulesUndecided +
           weights.Subdivisions * terms.Subdivisions + weights.WavesExplained * terms.WavesExplained +
           weights.VisibleWaves * terms.VisibleWaves + weights.Prominence * terms.Prominence +
           weights.EndsPassed * terms.EndsPassed + weights.FixedPoints * terms.FixedPoints;
}

void RankByEvidence(TNode& position, const SwingPyramid& pyramid, const RangeExtremesTable& extremes,
                    bool waveStart) {
    const EvidenceWeights& weights = waveStart ? WaveStartWeights : OpenBothWeights;
    const ConfidenceModel& model = waveStart ? WaveStartConfidence : OpenBothConfidence;
    double highest = 0;
    for (std::size_t i = 0; i < position.Child.size(); ++i) {
        TWaves_5& count = *position.Child[i]->Ptr;
        const EvidenceTerms terms = MeasureEvidence(*position.Child[i], pyramid, extremes);
        count.EvidenceKey = EvidenceKey(terms, weights);
        count.EvidenceParts = EvidencePartsOf(*position.Child[i], terms, weights);
        // The first key replaces the initial 0, since all the keys may be negative.
        highest = i == 0 ? count.EvidenceKey : std::max(highest, count.EvidenceKey);
    }
    const double none = model.NoneBase + model.NoneSlope * highest;
    // Shifted by the largest exponent, so that no term overflows.
    const double largest = std::max(none, model.Key * highest);
    // Exponents of 2 for none and 3 and 1 for two counts shift to -1, 0 and -2: the total is about
    // 1.503 and the confidences about 66.5 and 9.0, with the remainder left to none. The largest
    // term becomes 1, so the total cannot shrink to zero.
    double total = std::exp(none - largest);
    for (const TNode* count : position.Child)
        total += std::exp(model.Key * count->Ptr->EvidenceKey - largest);
    for (TNode* count : position.Child)
        count->Ptr->Confidence = 100 * std::exp(model.Key * count->Ptr->EvidenceKey - largest) / total;
    std::stable_sort(position.Child.begin(), position.Child.end(), [](const TNode* a, const TNode* b) {
        return a->Ptr->EvidenceKey > b->Ptr->EvidenceKey;
    });
}

}  // namespace korvane
