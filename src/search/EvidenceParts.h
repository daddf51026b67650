#pragma once
// The evidence key term by term: each term's name, where its value and its weight are, and
// which waves it is about, so that a count's key can be told apart into what lifts it and what
// costs it. A new term of the key needs one row here.

#include <span>
#include <vector>

#include "search/CandidateTree.h"
#include "search/EvidenceRanking.h"

namespace korvane {

struct EvidenceTermRow {
    const char* Name;
    double (*Value)(const EvidenceTerms& terms);
    double EvidenceWeights::*Weight;
    // The waves of `count` the term counts; null for a term that counts no waves.
    std::vector<int> (*Waves)(const TNode& count);
};

// Every term of EvidenceKey, in the order of EvidenceTerms.
std::span<const EvidenceTermRow> EvidenceTermRows();

// The terms of `count`'s key: one part per row, with the value, weight x value and the waves.
// Their contributions add up to EvidenceKey(terms, weights).
std::vector<TEvidencePart> EvidencePartsOf(const TNode& count, const EvidenceTerms& terms,
                                           const EvidenceWeights& weights);

}  // namespace korvane
