// Whole analyses of real price files: the last 500, 2,000 and 10,000 bars of each file chosen
// as the date range (the pyramid is built over the whole file, as the program does), at the
// point limits 8, 12 and 16, searched open at both ends with the shipped rule library.
//
//   build/bench/AnalysisBench --benchmark_counters_tabular=true
//
// Counters: scored = ScoreCandidate calls, accepted, nodes = tree nodes, memoHits = waves whose
// counts were shared, cand/s = candidates scored per second, peakMB = peak resident memory of
// the process so far, B/node = bytes the finished tree holds per node (heap in use after the
// run minus before, with the result still alive).
// Targets: 2,000 bars at M=16 under 1 s; 10,000 bars at M=16 under 10 s.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "data/DateTime.h"
#include "rules/RuleFileReader.h"
#include "run/AnalysisRun.h"

namespace korvane {
namespace {

using bench::HeapInUse;
using bench::LoadShippedLibrary;
using bench::PeakResidentMegabytes;

void BM_Analysis(benchmark::State& state, const std::string& file, int bars, int maxPoints) {
    const std::string path = std::string(KORVANE_SHARED_DIR) + "/data/prices/" + file;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("price file not found");
        return;
    }
    PriceHistory history;
    LoadPriceFile(path, history);
    if (history.Bars.size() < static_cast<std::size_t>(bars)) {
        state.SkipWithError("the file has fewer bars than the range");
        return;
    }
    RuleLibrary library;
    if (!LoadShippedLibrary(state, library)) return;
    AnalysisSettings settings;
    settings.UseDateRange = true;
    settings.RangeStart = FormatDateTime(
        history.Bars[history.Bars.size() - static_cast<std::size_t>(bars)].DateTime, "yyyymmddhhnn");
    settings.RangeEnd = FormatDateTime(history.Bars.back().DateTime, "yyyymmddhhnn");
    PointLimit pointLimit(maxPoints);

    const auto shared = std::make_shared<const PriceHistory>(history);
    SearchStats stats;
    std::size_t nodes = 0;
    double treeBytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        ResultKeepingObserver observer;
        const double heapBefore = HeapInUse();
        const auto start = std::chrono::steady_clock::now();
        AnalysisRun run(shared, library, settings, pointLimit, observer);
        run.Execute();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!observer.error.empty() || !observer.result) {
            state.SkipWithError(("the run failed: " + observer.error).c_str());
            return;
        }
        if (observer.result->Range.LastBar - observer.result->Range.FirstBar + 1 != bars) {
            state.SkipWithError("the date range did not select the bars");
            return;
        }
        stats = observer.result->Stats;
        nodes = observer.result->Tree.NodeCount();
        treeBytes = HeapInUse() - heapBefore;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["scored"] = static_cast<double>(stats.CandidatesScored);
    state.counters["accepted"] = static_cast<double>(stats.CandidatesAccepted);
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["memoHits"] = static_cast<double>(stats.MemoHits);
    state.counters["cand/s"] = static_cast<double>(stats.CandidatesScored) * iterations / seconds;
    state.counters["peakMB"] = PeakResidentMegabytes();
    state.counters["B/node"] = nodes > 0 ? treeBytes / static_cast<double>(nodes) : 0;
}

void RegisterAll() {
    for (const char* file : {"EURUSD60.csv", "XAUUSD240.csv"}) {
        for (const int bars : {500, 2000, 10000}) {
            for (const int maxPoints : {8, 12, 16}) {
                const std::string name = std::string("Analysis/") + file + "/bars:" + std::to_string(bars) +
                                         "/M:" + std::to_string(maxPoints);
                benchmark::RegisterBenchmark(name.c_str(), BM_Analysis, std::string(file), bars, maxPoints)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(bars >= 10000 ? 1 : 3);
            }
        }
    }
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    korvane::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
