// Wall time of `korvane-cli scan` over the shipped price files, each whole, at the point limit
// 12, with one worker against two (one run each: the whole scan is the unit).
//
//   build/bench/ScanBench
//
// CPU is the whole process's CPU time, the workers' included. Counters: files = price files
// scanned, workers = --jobs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

void BM_ScanShippedPriceFiles(benchmark::State& state) {
    const fs::path folder = fs::path(KORVANE_SHARED_DIR) / "data" / "prices";
    if (!fs::exists(folder)) {
        state.SkipWithError("no shared price files");
        return;
    }
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".csv") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> args{"scan"};
    args.insert(args.end(), files.begin(), files.end());
    const std::vector<std::string> options{"--rules",
                                           std::string(KORVANE_SOURCE_DIR) + "/rules/modern75.rls",
                                           "--max-points",
                                           "12",
                                           "--csv",
                                           "--jobs",
                                           std::to_string(state.range(0))};
    args.insert(args.end(), options.begin(), options.end());
    for (auto _ : state) {
        std::ostringstream out, err;
        if (RunCli(args, out, err) != 0) state.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(out.str());
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["workers"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_ScanShippedPriceFiles)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
