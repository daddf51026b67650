// Wall time of `korvane-cli frames` over the whole of EURUSD60 with H4, D1 and W1 against one
// `korvane-cli analyze` of the same file, both printing their text (the default point limit,
// extended search). Repeated so that the medians can be compared:
//
//   build/bench/FramesBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The ratio of the two medians is what a trader pays for the three higher frames.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"

namespace korvane {
namespace {

void RunCommand(benchmark::State& state, std::vector<std::string> args) {
    const std::string file = std::string(KORVANE_SHARED_DIR) + "/data/prices/EURUSD60.csv";
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("EURUSD60.csv not found");
        return;
    }
    args.insert(args.begin() + 1, file);
    args.insert(args.end(), {"--rules", std::string(KORVANE_SOURCE_DIR) + "/rules/modern75.rls"});
    for (auto _ : state) {
        std::ostringstream out, err;
        if (RunCli(args, out, err) != 0) state.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(out.str());
    }
}

void BM_AnalyzeEURUSD60(benchmark::State& state) {
    RunCommand(state, {"analyze"});
}

void BM_FramesEURUSD60(benchmark::State& state) {
    RunCommand(state, {"frames", "--frames", "H4,D1,W1"});
}

BENCHMARK(BM_AnalyzeEURUSD60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FramesEURUSD60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
