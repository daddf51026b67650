// The walk-forward evaluation of EURUSD60.csv with the shipped rule library and the default
// (extended) search: window 1,000, step 50, horizon 200, the default point limit of the
// command (12) and 100 paths per anchor for each default bootstrap null model, on both cores.
// "bars:all" is the whole file; "bars:4000" its first 4,000 bars, for a quick look on a busy
// machine.
//
//   build/bench/WalkForwardBench --benchmark_counters_tabular=true
//
// Counters: anchors = analyses run, analyses/s = anchors per second of wall time, evaluated =
// anchors whose top count had a target zone to watch.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "lab/WalkForward.h"
#include "rules/RuleFileReader.h"

namespace korvane {
namespace {

using bench::LoadShippedLibrary;

void BM_WalkForward(benchmark::State& state, std::size_t bars) {
    const std::string path = std::string(KORVANE_SHARED_DIR) + "/data/prices/EURUSD60.csv";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("price file not found");
        return;
    }
    PriceHistory history;
    LoadPriceFile(path, history);
    if (bars < history.Bars.size()) history.Bars.resize(bars);
    RuleLibrary library;
    if (!LoadShippedLibrary(state, library)) return;
    WalkForwardSettings settings;
    settings.Window = 1000;
    settings.Step = 50;
    settings.Horizon = 200;
    settings.Workers = 2;

    std::size_t anchors = 0;
    int evaluated = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<AnchorRecord> records = WalkForward(history, library, settings, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        anchors = records.size();
        evaluated = 0;
        for (const AnchorRecord& record : records)
            evaluated += record.Status == AnchorStatus::Evaluated ? 1 : 0;
    }
    state.counters["anchors"] = static_cast<double>(anchors);
    state.counters["evaluated"] = evaluated;
    state.counters["analyses/s"] =
        static_cast<double>(anchors) * static_cast<double>(state.iterations()) / seconds;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const std::size_t bars : {static_cast<std::size_t>(-1), std::size_t{4000}}) {
        const std::string name = std::string("WalkForward/EURUSD60.csv/bars:") +
                                 (bars == static_cast<std::size_t>(-1) ? "all" : "4000");
        benchmark::RegisterBenchmark(name.c_str(), korvane::BM_WalkForward, bars)
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
