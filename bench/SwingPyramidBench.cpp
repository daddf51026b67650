// The swing pyramid of the real price files, built the plain way (one pass per price step)
// and the fast way. Counters: bars, stored levels, passes made (a fast pass scans only the
// bars after the first reversal that changes) and the multiple at which the ladder ended.
//
//   build/bench/SwingPyramidBench --benchmark_filter=EURUSD240

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../tests/swings/LiteralSwingPyramid.h"
#include "data/PriceHistory.h"
#include "swings/SwingPyramid.h"

namespace {

using korvane::PriceHistory;
using korvane::SwingPyramid;

void SetCounters(benchmark::State& state, const PriceHistory& history, std::int64_t levels,
                 std::int64_t passes, std::int64_t lastMultiple, std::int64_t barsScanned) {
    state.counters["bars"] = static_cast<double>(history.Bars.size());
    state.counters["levels"] = static_cast<double>(levels);
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["lastL"] = static_cast<double>(lastMultiple);
    state.counters["barsScanned"] = static_cast<double>(barsScanned);
}

void Literal(benchmark::State& state, const PriceHistory& history) {
    korvane::LiteralSwingPyramidResult result;
    for (auto _ : state) {
        SwingPyramid pyramid(history.Bars, history.PriceDigits);
        result = korvane::BuildLiteralSwingPyramid(pyramid);
        benchmark::DoNotOptimize(result);
    }
    // One pass over all bars per multiple from 1 up to the one that ended the ladder.
    const auto bars = static_cast<std::int64_t>(history.Bars.size());
    SetCounters(state, history, static_cast<std::int64_t>(result.Levels.size()), result.LastMultiple,
                result.LastMultiple, result.LastMultiple * (bars - 1));
}

void Fast(benchmark::State& state, const PriceHistory& history) {
    SwingPyramid pyramid(history.Bars, history.PriceDigits);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pyramid.BuildSwingPyramid(nullptr));
    }
    SetCounters(state, history, pyramid.LevelCount(), pyramid.PassesMade(), pyramid.LastMultiple(),
                pyramid.BarsScanned());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = std::filesystem::path(KORVANE_SHARED_DIR) / "data/prices";
    const std::vector<std::string> files = {"EURUSD240.csv", "EURUSD60.csv",  "GBPUSD1440.csv",
                                            "GBPUSD240.csv", "GBPUSD60.csv",  "USDJPY1440.csv",
                                            "USDJPY60.csv",  "XAUUSD240.csv", "USA30IDXUSD1440.csv"};
    // Kept alive for the whole run: the benchmarks read them.
    std::vector<PriceHistory> histories;
    histories.reserve(files.size());
    for (const std::string& file : files) {
        const std::filesystem::path path = folder / file;
        if (!std::filesystem::exists(path)) continue;  // the shared data is optional
        korvane::LoadPriceFile(path.string(), histories.emplace_back());
        const PriceHistory& history = histories.back();
        const std::string literalName = std::string("Literal/").append(file);
        const std::string fastName = std::string("Fast/").append(file);
        benchmark::RegisterBenchmark(literalName.c_str(), Literal, std::cref(history))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(fastName.c_str(), Fast, std::cref(history))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
