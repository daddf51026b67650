// Loading a million-line terminal export: a seeded random walk of one-minute bars with 5
// decimals, written into a temporary folder when the program starts and removed at its end.
//
//   build/bench/PriceLoadBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "data/DateTime.h"
#include "data/PriceHistory.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr int MillionLines = 1'000'000;

void AppendPrice(std::string& text, double price) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed, 5);
    text.append(buffer, result.ptr);
}

// "yyyy.mm.dd,hh:nn,open,high,low,close,volume" lines, one a minute, CR LF after each.
std::string MetaTrader4Export(int lines) {
    std::mt19937 random(20261215);
    std::normal_distribution<double> step(0, 0.0002);
    const TDateTime start = EncodeDateTime(2020, 1, 6, 0, 0, 0);
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 56);
    double close = 1.1;
    for (int line = 0; line < lines; ++line) {
        const double open = close;
        close = open + step(random);
        const double high = std::max(open, close) + std::abs(step(random)) / 2;
        const double low = std::min(open, close) - std::abs(step(random)) / 2;
        text += FormatDateTime(start + line / 1440.0, "yyyy.mm.dd,hh:nn");
        for (const double price : {open, high, low, close}) {
            text += ',';
            AppendPrice(text, price);
        }
        text += ',' + std::to_string(random() % 5000 + 1) + "\r\n";
    }
    return text;
}

void LoadFile(benchmark::State& state, const std::string& path) {
    PriceHistory history;
    for (auto _ : state) {
        LoadPriceFile(path, history);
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
    const fs::path folder = fs::temp_directory_path() / ("korvane-load-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "EURUSD1.csv").string();
    std::ofstream(path, std::ios::binary) << korvane::MetaTrader4Export(korvane::MillionLines);
    benchmark::RegisterBenchmark("Load/MetaTrader4/1000000", korvane::LoadFile, path)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder);
    return 0;
}
