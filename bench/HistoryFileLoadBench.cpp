// Loading a million one-minute bars from the terminal's history file, version 401 and 400,
// written by the tests' writer into a temporary folder when the program starts and removed at
// its end; beside it the same bars as the terminal's CSV export, for comparison.
//
//   build/bench/HistoryFileLoadBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../tests/HistoryFileWriter.h"
#include "data/PriceHistory.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr int MillionBars = 1'000'000;

void LoadFile(benchmark::State& state, const std::string& path) {
    PriceHistory history;
    for (auto _ : state) {
        try {
            LoadPriceFile(path, history);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        benchmark::DoNotOptimize(history.Bars.data());
    }
    state.counters["bars"] = static_cast<double>(history.Bars.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace korvane::testing;
    const fs::path folder = fs::temp_directory_path() / ("korvane-hst-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    HistoryFileSpec spec{401, "EURUSD", 1, 5, SampleHistoryBars(korvane::MillionBars, 1577836800, 1)};
    const std::vector<std::pair<std::string, std::string>> files{
        {"History401", HistoryFileBytes(spec)},
        {"History400", HistoryFileBytes({400, spec.Symbol, spec.Period, spec.Digits, spec.Bars})},
        {"CsvExport", HistoryAsCsvExport(spec)},
    };
    for (const auto& [name, bytes] : files) {
        const fs::path path = folder / (name + (name == "CsvExport" ? "_EURUSD1.csv" : "_EURUSD1.hst"));
        WriteBytes(path, bytes);
        benchmark::RegisterBenchmark(("Load/" + name + "/1000000").c_str(), korvane::LoadFile, path.string())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder);
    return 0;
}
