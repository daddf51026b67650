/*
 * Checks how the evidence for a count is split into parts and told as a sentence in Russian or
 * English. The first test ties the parts to the key they explain: under two sets of weights their
 * contributions must add up to it. The second hands made-up parts to CountReasons, so each phrase
 * can be traced to the contribution, value or waves behind it.
 */
#include <gtest/gtest.h>

#include "results/CountReasons.h"
#include "search/EvidenceParts.h"
#include "search/SearchTestSupport.h"

namespace korvane {
namespace {

TEST(CountReasonsTest, EveryTermOfTheKeyHasWordsAndThePartsAddUpToTheKey) {
    // The terms set here are all nonzero, so a part that goes missing shifts the sum unless its
    // weight is zero.
    EvidenceTerms terms;
    terms.Prior = 0.45;
    terms.Fibonacci = 37.5;
    terms.RulesHeld = 7;
    terms.RulesUndecided = 2;
    terms.Subdivisions = 21.25;
    terms.WavesExplained = 3;
    terms.VisibleWaves = 5;
    terms.Prominence = 0.8;
    terms.EndsPassed = 1;
    terms.FixedPoints = 6;
    const TNode count;
    for (const EvidenceWeights* weights : {&WaveStartWeights, &OpenBothWeights}) {
        double sum = 0;
        for (const TEvidencePart& part : EvidencePartsOf(count, terms, *weights)) sum += part.Contribution;
        // The parts are added one by one in floating point, so the last digits may differ from the
        // key.
        EXPECT_NEAR(sum, EvidenceKey(terms, *weights), 1e-12);
    }
    for (const EvidenceTermRow& row : EvidenceTermRows()) EXPECT_TRUE(HasReasonWords(row.Name)) << row.Name;
}

TEST(CountReasonsTest, NamesTheTwoLargestLiftsAndTheLargestCost) {
    RuleLibrary library;
    TWaves_5 w;
    w.WaveArr = &testing::AddPattern(library, "Impulse", 5, 45, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
    w.TimeFibo = 12;
    w.ValueFibo = 3;
    // Without evidence parts the text is empty, although both Fibonacci values are already set.
    EXPECT_EQ(CountReasons(w, ReasonLanguage::Russian), "");

    // Waves explained are told with the subdivisions they belong to: 0.9 - 0.4 still lifts.
    w.EvidenceParts = {{"prior", 0.45, 0.02, {}},
                       {"fibonacci", 15, 0.21, {}},
                       {"rules_undecided", 2, -0.29, {}},
                       {"subdivisions", 20, 0.9, {1, 3, 5}},
                       {"waves_explained", 3, -0.4, {1, 3, 5}},
                       {"ends_passed", 0, 0, {}},
                       {"visible_waves", 5, 0.27, {1, 2, 3, 4, 5}}};
    // The merged lift of 0.5 comes first and visible waves at 0.27 second, so Fibonacci at 0.21 is
    // dropped. The cost told is rules_undecided at -0.29: the -0.4 of waves_explained is already
    // spent in the merge.
    EXPECT_EQ(CountReasons(w, ReasonLanguage::Russian),
              "подкреплена: подсчёты волн 1, 3, 5; видно волн: 5; слабее всего: 2 правила не решены");
    EXPECT_EQ(CountReasons(w, ReasonLanguage::English),
              "supported by: counts of waves 1, 3, 5; visible waves: 5; weakest: 2 rules undecided");

    // Nothing below zero: no cost; one subcounted wave, one rule, Fibonacci by its largest kind.
    w.EvidenceParts = {
        {"fibonacci", 15, 0.21, {}}, {"subdivisions", 8, 0.4, {3}}, {"rules_held", 1, 0.1, {}}};
    // rules_held at 0.1 is the third lift and is left out. Fibonacci is told by time because
    // TimeFibo, 12, exceeds ValueFibo, 3.
    EXPECT_EQ(CountReasons(w, ReasonLanguage::Russian), "подкреплена: подсчёт волны 3; Фибоначчи по времени");
    w.EvidenceParts = {{"rules_held", 21, -0.2, {}}, {"ends_passed", 1, -1, {}}};
    EXPECT_EQ(CountReasons(w, ReasonLanguage::Russian), "слабее всего: волн, пройденных за конец: 1");
    w.EvidenceParts = {{"rules_held", 21, 0.2, {}}, {"rules_undecided", 5, -0.7, {}}};
    // Russian picks the noun form by the number: 21 takes the singular, 5 the genitive plural, and
    // 2 above a third form.
    EXPECT_EQ(CountReasons(w, ReasonLanguage::Russian),
              "подкреплена: 21 правило соблюдено; слабее всего: 5 правил не решены");
}

}  // namespace
}  // namespace korvane
