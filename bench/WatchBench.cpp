// Wall time of `korvane-cli watch` over the shared price files, each whole, at the default point
// limit: the first call, which analyses every file, and a call after it with nothing changed,
// which only reads and hashes the files and the state.
//
//   build/bench/WatchBench --benchmark_repetitions=5
//
// The state and the history go to a temporary folder. Counters: files = price files watched.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The watch arguments over the shared files with the state in a fresh folder; empty without
// the shared files.
std::vector<std::string> WatchArgs(const fs::path& folder) {
    const fs::path prices = fs::path(KORVANE_SHARED_DIR) / "data" / "prices";
    if (!fs::exists(prices)) return {};
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(prices)) {
        if (entry.path().extension() == ".csv") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);  // the history
    std::vector<std::string> args{"watch"};
    args.insert(args.end(), files.begin(), files.end());
    const std::vector<std::string> options{"--rules", std::string(KORVANE_SOURCE_DIR) + "/rules/modern75.rls",
                                           "--state", (folder / "state.jsonl").string()};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// Runs watch; fails the benchmark unless it exits with `status`.
void Watch(benchmark::State& state, const std::vector<std::string>& args, int status) {
    std::ostringstream out, err;
    if (RunCli(args, out, err) != status) state.SkipWithError(("watch: " + err.str()).c_str());
}

void BM_WatchFirstCall(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / "korvane-watch-bench";
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> args = WatchArgs(folder);
        state.ResumeTiming();
        if (args.empty()) {
            state.SkipWithError("no shared price files");
            break;
        }
        Watch(state, args, 3);
    }
    state.counters["files"] = static_cast<double>(WatchArgs(folder).size() - 5);
    fs::remove_all(folder);
}

void BM_WatchNothingChanged(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / "korvane-watch-bench";
    const std::vector<std::string> args = WatchArgs(folder);
    if (args.empty()) {
        state.SkipWithError("no shared price files");
        return;
    }
    Watch(state, args, 3);
    for (auto _ : state) Watch(state, args, 0);
    state.counters["files"] = static_cast<double>(args.size() - 5);
    fs::remove_all(folder);
}

BENCHMARK(BM_WatchFirstCall)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WatchNothingChanged)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
