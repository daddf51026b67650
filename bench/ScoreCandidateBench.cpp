// ScoreCandidate and FindRangeExtremes on candidates laid over the swing points of a real price
// file, against a small library built in code and, when it loads, the shipped rule library
// (every pattern with the matching number of waves tried on every placement, as the search does).
// Each iteration scores one candidate; the Time column is nanoseconds per candidate.
//
//   build/bench/ScoreCandidateBench --benchmark_repetitions=5 --benchmark_report_aggregates_only
//
// Counters: accepted = share of candidates accepted; barsPerWave = mean bars a wave spans.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tests/scoring/LiteralRangeExtremes.h"
#include "../tests/scoring/ScoringFixtures.h"
#include "data/PriceHistory.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "scoring/CandidateScoring.h"
#include "swings/SwingPyramid.h"

namespace {

using namespace korvane;
using korvane::testing::RuleBook;

// A five-wave pattern with ten rules of the kinds a rule file uses, three Fibonacci tables and
// targets for an unfinished wave 5; and a three-wave pattern with four rules.
struct BenchLibrary {
    // Constructed before the two patterns and destroyed after them; their rules are all made
    // through it.
    RuleBook book;
    TPatternDescription impulse;
    TPatternDescription zigzag;

    BenchLibrary() {
        impulse.PatternName = "Impulse";
        impulse.PatternProbability = 60;
        // The zigzag below takes rules from this list by position: r[0], r[2] and r[4] are
        // Wave2AboveStart, Wave3BeyondWave1 and Wave2Retrace. A rule inserted among the first five
        // would silently change the three-wave pattern too.
        auto& r = impulse.Rules;
        r.push_back(book.Ref(1, RuleBook::Fibonacci(2, 0, "val", 0, "InternalPoints", "Wave2AboveStart")));
        r.push_back(book.Ref(1, RuleBook::Fibonacci(4, 1, "val", 0, "InternalPoints", "NoOverlap")));
        r.push_back(book.Ref(1, RuleBook::Fibonacci(3, 2, "val", 0, "Points", "Wave3BeyondWave1")));
        // These two serve only as operands of the Or rule. They are not pushed themselves, which
        // keeps the list at ten.
        const PRules longer31 = book.Ref(1, RuleBook::Fibonacci(3, 1, "len", 1, "Points", "Longer31"));
        const PRules longer35 = book.Ref(1, RuleBook::Fibonacci(3, 5, "len", 1, "Points", "Longer35"));
        r.push_back(book.Ref(1, RuleBook::Or(longer31, longer35, "Wave3NotShortest")));
        r.push_back(book.Ref(1, RuleBook::Proportion(2, 1, 0.236, 1, "Wave2Retrace")));
        r.push_back(book.Ref(1, RuleBook::Proportion(4, 3, 0.1, 0.9, "Wave4Retrace")));
        r.push_back(book.Ref(1, RuleBook::Fibonacci(4, 2, "time", 0.2, "Points", "Wave4Time")));
        r.push_back(book.Ref(0, RuleBook::Retrace("BackwardRetrace", 3, 0.99, "Wave3Retraced")));
        r.push_back(book.Ref(1, RuleBook::Retrace("ForwardRetrace", 5, 0.5, "Forward")));
        r.push_back(book.Ref(1, RuleBook::Channel("Channel")));
        for (TFibo* table : {&impulse.TimeFibo, &impulse.ValueFibo, &impulse.ProportionFibo}) {
            table->Scr[2][1] = {{1, 0.3, 0.5, 0.7}, {1, 0.5, 0.618, 0.8}};
            table->Scr[3][1] = {{1, 1.2, 1.618, 2}, {0.5, 2, 2.618, 3}};
            table->Scr[4][3] = {{1, 0.2, 0.382, 0.5}};
            table->Scr[5][1] = {{1, 0.8, 1, 1.2}, {0.5, 0.5, 0.618, 0.8}};
            table->Scr[5][3] = {{1, 0.5, 0.618, 0.8}};
        }
        impulse.Targets.Min[5] = {"4+0.618*1"};
        impulse.Targets.Max[5] = {"4+1.618*1"};
        impulse.Targets.Prob[5] = {"4+1*1", "4+1.272*1"};

        zigzag.PatternName = "Zigzag";
        zigzag.PatternProbability = 40;
        zigzag.Rules = {r[0], r[2], r[4],
                        book.Ref(1, RuleBook::Fibonacci(3, 1, "len", 0.618, "Points", "C"))};
        zigzag.ValueFibo.Scr[3][1] = {{1, 0.8, 1, 1.2}, {1, 1.2, 1.618, 2}};
    }
};

struct CandidateSet {
    // Each record points at its pattern through WaveArr without owning it, so the library behind a
    // set must outlive the use of the set.
    std::vector<TWaves_5> candidates;
    double barsPerWave = 0;
};

// Swing points of one zigzag level with threshold `multiple` price steps.
struct Swings {
    std::vector<std::int32_t> bars;
    std::vector<double> prices;
};

Swings SwingsOf(const PriceHistory& history, std::int64_t multiple) {
    SwingPyramid pyramid(history.Bars, history.PriceDigits);
    // m is the number of points on this level. Only the first m entries of the arrays belong to
    // it, and they are copied because the pyramid ends with this function.
    const std::int32_t m = pyramid.BuildSwingLevel(multiple);
    Swings swings;
    swings.bars.assign(pyramid.ZigZagIndexes().begin(), pyramid.ZigZagIndexes().begin() + m);
    swings.prices.assign(pyramid.ZigZagValues().begin(), pyramid.ZigZagValues().begin() + m);
    return swings;
}

// Consecutive swing points (`random` false) or `draws` increasing random picks among each 12
// consecutive ones, as the search's placements on a window are; `openEnd` leaves the last
// point open. At most `limit` candidates.
CandidateSet MakeCandidates(const Swings& swings, const TPatternDescription& pattern, int points, bool random,
                            bool openEnd, int draws = 1, std::size_t limit = 20000) {
    // Indexed by the number of waves. Only 3 and 5 have a formula, so `points` must be one of
    // them. The trailing > marks the last point as open.
    static const char* const closed[] = {nullptr, nullptr, nullptr, "1-2-3", nullptr, "1-2-3-4-5"};
    static const char* const open[] = {nullptr, nullptr, nullptr, "1-2-3>", nullptr, "1-2-3-4-5>"};
    CandidateSet set;
    // The fixed seed restarts the same sequence in each call, so repeated runs of one build time
    // the same placements.
    std::mt19937 generator(42);
    const int n = static_cast<int>(swings.bars.size());
    long long spans = 0, waves = 0;
    // Each start gives `draws` candidates. With n = 100 and draws = 1, first runs from 0 to 87,
    // which makes 88 candidates; with draws = 200, picks 0 to 199 share first = 0. Twelve swing
    // points or fewer give an empty set.
    for (int pick = 0; pick / draws + 12 < n && set.candidates.size() < limit; ++pick) {
        const int first = pick / draws;
        std::vector<int> chosen;
        for (int k = 0; k <= points; ++k) chosen.push_back(first + k);
        if (random) {
            std::vector<int> window(12);
            for (int k = 0; k < 12; ++k) window[static_cast<std::size_t>(k)] = first + k;
            // Keeping the front of a shuffled window picks distinct points, and the sort puts them
            // back in time order. For five waves, offsets 7, 2, 11, 0, 5, 9 become 0, 2, 5, 7, 9,
            // 11.
            std::shuffle(window.begin(), window.end(), generator);
            chosen.assign(window.begin(), window.begin() + points + 1);
            std::sort(chosen.begin(), chosen.end());
        }
        TWaves_5 wave;
        wave.s = pattern.PatternName;
        wave.Formula = (openEnd ? open : closed)[points];
        wave.WaveArr = &pattern;
        for (int k = 0; k <= points; ++k) {
            const auto at = static_cast<std::size_t>(chosen[static_cast<std::size_t>(k)]);
            wave.IWave[static_cast<std::size_t>(k)] = swings.bars[at];
            wave.VWave[static_cast<std::size_t>(k)] = swings.prices[at];
            // The comma keeps both updates under the if, since point 0 ends no wave. Swing bars
            // 40, 52, 70 add 12 and 18 to spans and 2 to waves.
            if (k > 0) spans += swings.bars[at] - wave.IWave[static_cast<std::size_t>(k) - 1], ++waves;
        }
        // The open point loses its price but keeps its bar, so its wave still counts in
        // barsPerWave.
        if (openEnd) wave.VWave[static_cast<std::size_t>(points)] = 0;
        set.candidates.push_back(wave);
    }
    set.barsPerWave = waves == 0 ? 0 : static_cast<double>(spans) / static_cast<double>(waves);
    return set;
}

// Every candidate of `set` once for each pattern of `library` with `waves` subwave lines.
CandidateSet ForEachPattern(const CandidateSet& set, const RuleLibrary& library, int waves) {
    CandidateSet all;
    all.barsPerWave = set.barsPerWave;
    for (const TWaves_5& wave : set.candidates) {
        for (const auto& pattern : library.PatternTable) {
            if (pattern == nullptr || pattern->NumWave != waves) continue;
            // The copy keeps the points, prices and formula; only the name and pattern change. The
            // reference holds just until the next emplace_back, which may move the vector's
            // storage.
            TWaves_5& copy = all.candidates.emplace_back(wave);
            copy.s = pattern->PatternName;
            copy.WaveArr = pattern.get();
        }
    }
    return all;
}

class IgnoredMessages : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// The candidates of `set` that ScoreCandidate accepts.
CandidateSet AcceptedOnly(const PriceHistory& history, CandidateSet set) {
    EvaluationState evaluation(history.Bars);
    // This runs while the benchmarks are being registered, so the survivors have already been
    // through ScoreCandidate once when the timed loop gets them.
    std::erase_if(set.candidates, [&](TWaves_5& wave) { return !ScoreCandidate(wave, evaluation); });
    return set;
}

// The history comes as a pointer, so registering copies no bars, but it must stay valid until the
// benchmarks have run. The set comes by value, so each call works on its own records.
void Score(benchmark::State& state, const PriceHistory* history, CandidateSet set) {
    EvaluationState evaluation(history->Bars);
    std::size_t next = 0, accepted = 0, scored = 0;
    for (auto _ : state) {
        TWaves_5& wave = set.candidates[next];
        const bool ok = ScoreCandidate(wave, evaluation);
        benchmark::DoNotOptimize(ok);
        accepted += ok ? 1 : 0;
        ++scored;
        // Walks the set as a ring: three candidates give 0, 1, 2, 0 and so on. The iterations need
        // not be a multiple of the set's size, so the accepted share is taken over the calls made,
        // not over the candidates.
        next = next + 1 == set.candidates.size() ? 0 : next + 1;
    }
    state.counters["accepted"] = static_cast<double>(accepted) / static_cast<double>(scored);
    state.counters["barsPerWave"] = set.barsPerWave;
    state.counters["candidates"] = static_cast<double>(set.candidates.size());
}

// One query per iteration over the bars of a wave of the candidates.
void Extremes(benchmark::State& state, const PriceHistory* history, CandidateSet set, bool literal) {
    const RangeExtremesTable table(history->Bars);
    std::vector<std::pair<int, int>> ranges;
    for (const TWaves_5& wave : set.candidates) {
        // Reads six points whatever the pattern, so the set must hold five-wave candidates.
        // Neighbouring consecutive candidates share waves, so one range can occur up to five
        // times.
        for (std::size_t k = 1; k <= 5; ++k) ranges.emplace_back(wave.IWave[k - 1], wave.IWave[k]);
    }
    std::size_t next = 0;
    std::array<double, 4> result{};
    for (auto _ : state) {
        const auto [start, finish] = ranges[next];
        if (literal) {
            result = LiteralRangeExtremes(history->Bars, start, finish);
        } else {
            table.FindRangeExtremes(start, finish, result);
        }
        benchmark::DoNotOptimize(result);
        next = next + 1 == ranges.size() ? 0 : next + 1;
    }
    state.counters["barsPerWave"] = set.barsPerWave;
}

void BuildTable(benchmark::State& state, const PriceHistory* history) {
    for (auto _ : state) {
        RangeExtremesTable table(history->Bars);
        benchmark::DoNotOptimize(table);
    }
    state.counters["bars"] = static_cast<double>(history->Bars.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path file = std::filesystem::path(KORVANE_SHARED_DIR) / "data/prices/EURUSD60.csv";
    // The registered benchmarks reach these objects by pointer: the bars directly, the patterns
    // through WaveArr. As locals of main they last until RunSpecifiedBenchmarks has returned.
    PriceHistory history;
    BenchLibrary library;
    RuleLibrary shipped;
    bool shippedLoaded = false;
    try {
        IgnoredMessages messages;
        LoadRuleFile(shipped, std::filesystem::path(KORVANE_SOURCE_DIR) / "rules" / RuleFileName, messages);
        // Reached only when nothing was thrown, so a library left partly filled by a failed load
        // is not used.
        shippedLoaded = true;
    } catch (const std::exception&) {  // no shipped library: the built one alone
    }
    if (std::filesystem::exists(file)) {  // the shared data is optional
        LoadPriceFile(file.string(), history);
        for (const std::int64_t multiple : {std::int64_t{100}, std::int64_t{1000}}) {
            const Swings swings = SwingsOf(history, multiple);
            const std::string level = "/L" + std::to_string(multiple);
            // The candidates are made here, at registration, so that work is not timed. The level
            // ends the name, as in ScoreCandidate/Impulse/openEnd/L100.
            const auto add = [&](const std::string& name, const TPatternDescription& pattern, int points,
                                 bool random, bool openEnd) {
                benchmark::RegisterBenchmark(("ScoreCandidate/" + name + level).c_str(), Score, &history,
                                             MakeCandidates(swings, pattern, points, random, openEnd));
            };
            add("Impulse/consecutive", library.impulse, 5, false, false);
            add("Impulse/placements", library.impulse, 5, true, false);
            add("Impulse/openEnd", library.impulse, 5, false, true);
            add("Zigzag/consecutive", library.zigzag, 3, false, false);
            // With 200 random picks from each start, the limit of 400,000 is reached after 2,000
            // starts.
            benchmark::RegisterBenchmark(
                ("ScoreCandidate/Impulse/acceptedOnly" + level).c_str(), Score, &history,
                AcceptedOnly(history, MakeCandidates(swings, library.impulse, 5, true, false, 200, 400000)));
            if (shippedLoaded) {
                // The impulse is only a placeholder, since ForEachPattern replaces the name and
                // pattern in every copy. `points` doubles as the number of waves a shipped pattern
                // must have. The limit of 3,000 applies before the copies are made.
                const auto addShipped = [&](const std::string& name, int points, bool random, bool openEnd) {
                    benchmark::RegisterBenchmark(
                        ("ScoreCandidate/shipped/" + name + level).c_str(), Score, &history,
                        ForEachPattern(
                            MakeCandidates(swings, library.impulse, points, random, openEnd, 1, 3000),
                            shipped, points));
                };
                addShipped("fiveWave/placements", 5, true, false);
                addShipped("fiveWave/openEnd", 5, true, true);
                addShipped("threeWave/placements", 3, true, false);
            }
            // One set for both variants, so the table and the literal search answer the same
            // queries.
            const CandidateSet waves = MakeCandidates(swings, library.impulse, 5, false, false);
            benchmark::RegisterBenchmark(("FindRangeExtremes/table" + level).c_str(), Extremes, &history,
                                         waves, false);
            benchmark::RegisterBenchmark(("FindRangeExtremes/literal" + level).c_str(), Extremes, &history,
                                         waves, true);
        }
        // Registered once, outside the loop over levels, because the table depends on the bars
        // alone.
        benchmark::RegisterBenchmark("RangeExtremesTable/build", BuildTable, &history)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
