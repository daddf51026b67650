/*
 * Splits a count's evidence key into its terms through one table, Rows. EvidencePartsOf walks the
 * table, and each row supplies a name, a reader for the value, a weight member and, where the term
 * concerns particular waves, a function that lists them. The parts come out in table order,
 * whatever their size or sign.
 */
#include "search/EvidenceParts.h"

#include <array>

namespace korvane {
namespace {

// The visible waves that have accepted subcounts of their own.
std::vector<int> ExplainedWaves(const TNode& count) {
    std::vector<int> waves;
    for (const TNode* position : count.Child) {
        // The same test by which MeasureEvidence counts WavesExplained, so the list is as long as
        // that term's value.
        if (!position->Child.empty()) waves.push_back(position->WaveNumber());
    }
    return waves;
}

std::vector<int> VisibleWaves(const TNode& count) {
    std::vector<int> waves;
    for (const TNode* position : count.Child) waves.push_back(position->WaveNumber());
    return waves;
}

// The lambdas capture nothing, so they convert to plain function pointers; the integer terms are
// cast to double to share one signature.
constexpr std::array<EvidenceTermRow, 10> Rows{{
    {"prior", [](const EvidenceTerms& t) { return t.Prior; }, &EvidenceWeights::Prior, nullptr},
    {"fibonacci", [](const EvidenceTerms& t) { return t.Fibonacci; }, &EvidenceWeights::Fibonacci, nullptr},
    {"rules_held", [](const EvidenceTerms& t) { return static_cast<double>(t.RulesHeld); },
     &EvidenceWeights::RulesHeld, nullptr},
    {"rules_undecided", [](const EvidenceTerms& t) { return static_cast<double>(t.RulesUndecided); },
     &EvidenceWeights::RulesUndecided, nullptr},
    {"subdivisions", [](const EvidenceTerms& t) { return t.Subdivisions; }, &EvidenceWeights::Subdivisions,
     ExplainedWaves},
    {"waves_explained", [](const EvidenceTerms& t) { return static_cast<double>(t.WavesExplained); },
     &EvidenceWeights::WavesExplained, ExplainedWaves},
    {"visible_waves", [](const EvidenceTerms& t) { return static_cast<double>(t.VisibleWaves); },
     &EvidenceWeights::VisibleWaves, VisibleWaves},
    {"prominence", [](const EvidenceTerms& t) { return t.Prominence; }, &EvidenceWeights::Prominence,
     nullptr},
    {"ends_passed", [](const EvidenceTerms& t) { return static_cast<double>(t.EndsPassed); },
     &EvidenceWeights::EndsPassed, nullptr},
    {"fixed_points", [](const EvidenceTerms& t) { return static_cast<double>(t.FixedPoints); },
     &EvidenceWeights::FixedPoints, nullptr},
}};

}  // namespace

std::span<const EvidenceTermRow> EvidenceTermRows() {
    // Rows has static storage, so the span outlives the call.
    return Rows;
}

std::vector<TEvidencePart> EvidencePartsOf(const TNode& count, const EvidenceTerms& terms,
                                           const EvidenceWeights& weights) {
    std::vector<TEvidencePart> parts;
    for (const EvidenceTermRow& row : Rows) {
        TEvidencePart& part = parts.emplace_back();
        part.Term = row.Name;
        part.Value = row.Value(terms);
        // The member pointer picks the row's weight out of the set given: two EndsPassed at a
        // weight of -1.0 contribute -2.
        part.Contribution = weights.*row.Weight * part.Value;
        if (row.Waves) part.Waves = row.Waves(count);
    }
    return parts;
}

}  // namespace korvane
