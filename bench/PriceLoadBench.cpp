// Loading a million lines of one-minute bars: a seeded random walk with 5 decimals, written as a
// MetaTrader 4 export, a MetaTrader 5 export and a CSV file with a header into a temporary
// folder when the program starts, and removed at its end.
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
#include <vector>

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

// How each format writes a bar: its header, the time and the separator.
struct Layout {
    const char* name;
    const char* header;  // with its line end; empty for the terminal's export
    const char* timeFormat;
    char separator;
};

constexpr Layout Layouts[] = {
    {"MetaTrader4", "", "yyyy.mm.dd,hh:nn", ','},
    {"MetaTrader5", "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\r\n",
     "yyyy.mm.dd\thh:nn:ss", '\t'},
    {"Csv", "Date,Time,Open,High,Low,Close,Volume\n", "yyyy-mm-dd,hh:nn", ','},
};

// One bar a minute with its four prices and a volume, CR LF after each line.
std::string PriceFile(const Layout& layout, int lines) {
    std::mt19937 random(20261215);
    std::normal_distribution<double> step(0, 0.0002);
    const TDateTime start = EncodeDateTime(2020, 1, 6, 0, 0, 0);
    std::string text = layout.header;
    text.reserve(static_cast<std::size_t>(lines) * 64);
    double close = 1.1;
    for (int line = 0; line < lines; ++line) {
        const double open = close;
        close = open + step(random);
        const double high = std::max(open, close) + std::abs(step(random)) / 2;
        const double low = std::min(open, close) - std::abs(step(random)) / 2;
        text += FormatDateTime(start + line / 1440.0, layout.timeFormat);
        for (const double price : {open, high, low, close}) {
            text += layout.separator;
            AppendPrice(text, price);
        }
        text += layout.separator + std::to_string(random() % 5000 + 1) + "\r\n";
    }
    return text;
}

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

// The yardstick the loader is held to: the same file read whole and every field taken as a
// fixed-point number (digits gathered, '.' ':' and '-' skipped, ',' and the line's end close a
// field), with no checks at all.
void FixedPointLoop(benchmark::State& state, const std::string& path) {
    struct Fields {
        std::int64_t value[7];
    };
    std::vector<Fields> lines;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        lines.clear();
        lines.reserve(MillionLines);
        Fields fields{};
        int field = 0;
        std::int64_t value = 0;
        for (const char c : bytes) {
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
            } else if (c == ',' || c == '\n') {
                if (field < 7) fields.value[field++] = value;
                value = 0;
                if (c == '\n') {
                    lines.push_back(fields);
                    field = 0;
                }
            }
        }
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["bars"] = static_cast<double>(lines.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("korvane-load-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (const korvane::Layout& layout : korvane::Layouts) {
        paths.push_back((folder / (std::string(layout.name) + "_EURUSD1.csv")).string());
        std::ofstream(paths.back(), std::ios::binary) << korvane::PriceFile(layout, korvane::MillionLines);
        benchmark::RegisterBenchmark(("Load/" + std::string(layout.name) + "/1000000").c_str(),
                                     korvane::LoadFile, paths.back())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("FixedPointLoop/MetaTrader4/1000000", korvane::FixedPointLoop, paths.front())
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder);
    return 0;
}
