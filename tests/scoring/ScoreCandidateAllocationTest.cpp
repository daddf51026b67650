// A rejected candidate must cost no allocation: the search scores millions of them. This
// binary counts the allocations of the test's own thread through a replaced operator new.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "rules/RuleLibrary.h"
#include "scoring/CandidateScoring.h"
#include "scoring/ScoringFixtures.h"

namespace {
thread_local bool countAllocations = false;
thread_local int allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (countAllocations) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// GCC cannot see that these replace the global pair and warns that free() meets operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace korvane {
namespace {

using testing::RuleBook;

TEST(ScoreCandidateAllocationTest, RejectedCandidateAllocatesNothing) {
    // Each wave stays on its side of its start: lows from 1.0 up, highs up to 2.0 until wave 3
    // starts, then up to 3.0 with lows from 1.5, and lows from 2.5 once wave 5 has started.
    std::vector<TBar> bars = testing::FlatBars(80, 2.0, 1.0);
    for (std::size_t i = 31; i < bars.size(); ++i) bars[i] = {0, 0, 3.0, i <= 50 ? 1.5 : 2.5, 0};
    bars[65].High = 3.5;  // the open end of wave 5
    EvaluationState state(bars);
    RuleBook book;
    TPatternDescription pattern;
    pattern.PatternName = "Impulse with a long name that no small-string buffer holds";
    for (int k = 0; k < 9; ++k) {
        pattern.Rules.push_back(book.Ref(1, RuleBook::Fibonacci(3, 1, "len", 0.5)));
    }
    pattern.Rules.push_back(book.Ref(1, RuleBook::Fibonacci(1, 3, "time", 2)));  // fails: 10 / 10 bars
    pattern.Targets.Min[5] = {"4+1*1"};
    pattern.Targets.Max[5] = {"4+2*1"};
    pattern.Targets.Prob[5] = {"4+1.5*1", "4+1.618*1"};

    TWaves_5 wave;
    wave.Formula = "1-2-3-4-5>";
    wave.VWave = {1.0, 2.0, 1.5, 3.0, 2.5, 0};
    wave.IWave = {10, 20, 30, 40, 50, 70};
    wave.WaveArr = &pattern;
    pattern.Rules.back() = book.Ref(0, RuleBook::Fibonacci(1, 3, "time", 2));
    ASSERT_TRUE(ScoreCandidate(wave, state));  // grows the state's scratch
    ASSERT_EQ(wave.Targets.size(), 4u);

    pattern.Rules.back() = book.Ref(1, RuleBook::Fibonacci(1, 3, "time", 2));
    countAllocations = true;
    const bool accepted = ScoreCandidate(wave, state);
    countAllocations = false;
    EXPECT_FALSE(accepted);
    EXPECT_EQ(state.TargetPrices.size(), 4u);  // the targets were computed before the rules
    EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace korvane
