// A million one-minute bars of a generated random walk with 5 decimals (the same series on
// every run): the swing pyramid, a whole analysis and a one-week date range of it at M = 16,
// the week range with the loading of the series written as a terminal's export, and the week
// run again as the window runs it once the pyramid of the file is built.
// Peak memory is the process's, so run one benchmark per process for a fair peakMB:
//
//   build/bench/MillionBarBench --benchmark_filter=BM_Pyramid/split --benchmark_counters_tabular=true
//   build/bench/MillionBarBench --benchmark_filter=BM_Pyramid/oneThread --benchmark_counters_tabular=true
//   build/bench/MillionBarBench --benchmark_filter=BM_Run/week --benchmark_counters_tabular=true
//   build/bench/MillionBarBench --benchmark_filter=BM_LoadAndRun/week --benchmark_counters_tabular=true
//   build/bench/MillionBarBench --benchmark_filter=BM_RunAgain/week --benchmark_counters_tabular=true
//   build/bench/MillionBarBench --benchmark_filter=BM_Run/whole --benchmark_counters_tabular=true
//
// Times are wall time and the CPU time of the whole process (both threads of a split build).
// Counters: levels and points of the pyramid, pyramidMB = what its levels hold, B/point;
// scored, accepted, nodes as in AnalysisBench; keptMB = heap the finished result holds (what a
// window keeps of the run), B/node = keptMB per tree node; peakMB = peak resident memory.
// Targets: the pyramid and the week range each under 300 MB peak and the week, loading
// included, under 2 s; the whole run under 1 GB and 40 s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "data/DateTime.h"
#include "data/PriceHistory.h"
#include "rules/RuleFileReader.h"
#include "run/AnalysisRun.h"

namespace korvane {
namespace {

using bench::HeapInUse;
using bench::LoadShippedLibrary;
using bench::PeakResidentMegabytes;

constexpr std::int32_t BarCount = 1'000'000;
constexpr std::int32_t WeekBars = 7 * 24 * 60;

// Closes move by a normal step of 12 points, wicks reach a few points beyond open and close;
// prices are whole points converted as a parsed 5-decimal price would be.
PriceHistory MillionBars() {
    PriceHistory history;
    history.PriceDigits = 5;
    history.SymbolFileName = "RANDOM1.csv";
    history.Bars.reserve(BarCount);
    std::mt19937_64 rng(20261215);
    std::normal_distribution<double> step(0, 12);
    std::exponential_distribution<double> wick(0.25);
    const TDateTime start = ParseDateTime("2020.01.01 00:00");
    std::int64_t close = 110000;
    for (std::int32_t i = 0; i < BarCount; ++i) {
        const std::int64_t open = close;
        close = open + std::llround(step(rng));
        const std::int64_t high = std::max(open, close) + static_cast<std::int64_t>(wick(rng));
        const std::int64_t low = std::min(open, close) - static_cast<std::int64_t>(wick(rng));
        auto price = [](std::int64_t points) { return static_cast<double>(points) / 100000.0; };
        history.Bars.push_back(TBar{start + i / 1440.0, price(open), price(high), price(low), price(close)});
    }
    return history;
}

const PriceHistory& Series() {
    static const PriceHistory history = MillionBars();
    return history;
}

// `split`: as a run builds it, on two threads where there are two cores; else on one.
void BM_Pyramid(benchmark::State& state, bool split) {
    const PriceHistory& history = Series();
    SwingPyramid pyramid(history.Bars, history.PriceDigits);
    for (auto _ : state) {
        benchmark::DoNotOptimize(split ? pyramid.BuildSwingPyramid(nullptr)
                                       : pyramid.BuildSwingPyramid(nullptr, 0));
    }
    state.counters["splitAt"] = split ? static_cast<double>(pyramid.SplitMultiple()) : 0;
    double points = 0;
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) points += pyramid.Level(k).Size();
    const auto bytes = static_cast<double>(pyramid.LevelBytes());
    state.counters["levels"] = pyramid.LevelCount();
    state.counters["points"] = points;
    state.counters["pyramidMB"] = bytes / 1e6;
    state.counters["B/point"] = bytes / points;
    state.counters["peakMB"] = PeakResidentMegabytes();
}

// A week in the middle of the series, or the whole of it.
AnalysisSettings RangeOf(const PriceHistory& history, bool week) {
    AnalysisSettings settings;
    if (week) {
        settings.UseDateRange = true;
        settings.RangeStart = FormatDateTime(history.Bars[BarCount / 2].DateTime, "yyyymmddhhnn");
        settings.RangeEnd =
            FormatDateTime(history.Bars[BarCount / 2 + WeekBars - 1].DateTime, "yyyymmddhhnn");
    }
    return settings;
}

void BM_Run(benchmark::State& state, bool week) {
    const PriceHistory& history = Series();
    RuleLibrary library;
    if (!LoadShippedLibrary(state, library)) return;
    const AnalysisSettings settings = RangeOf(history, week);
    PointLimit pointLimit(16);

    // One copy of the bars that every run shares, as the window's runs of one file do.
    const auto shared = std::make_shared<const PriceHistory>(history);
    SearchStats stats;
    std::size_t nodes = 0;
    double keptBytes = 0;
    for (auto _ : state) {
        ResultKeepingObserver observer;
        const double heapBefore = HeapInUse();
        AnalysisRun run(shared, library, settings, pointLimit, observer);
        run.Execute();
        if (!observer.error.empty() || !observer.result) {
            state.SkipWithError(("the run failed: " + observer.error).c_str());
            return;
        }
        stats = observer.result->Stats;
        nodes = observer.result->Tree.NodeCount();
        // The window keeps one pyramid for the bars, not one with each result.
        observer.result->Pyramid.reset();
        keptBytes = HeapInUse() - heapBefore;
    }
    state.counters["scored"] = static_cast<double>(stats.CandidatesScored);
    state.counters["accepted"] = static_cast<double>(stats.CandidatesAccepted);
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["keptMB"] = keptBytes / 1e6;
    state.counters["B/node"] = nodes > 0 ? keptBytes / static_cast<double>(nodes) : 0;
    state.counters["peakMB"] = PeakResidentMegabytes();
}

// The series as a terminal exports it: "2020.01.01,00:00,1.10000,1.10006,1.09995,1.10002,100".
void WriteTerminalExport(const PriceHistory& history, const std::filesystem::path& path) {
    std::string text;
    text.reserve(history.Bars.size() * 56);
    auto price = [&text](double value) {
        char buffer[32];
        const auto written =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
        text += ',';
        text.append(buffer, written.ptr);
    };
    for (const TBar& bar : history.Bars) {
        text += FormatDateTime(bar.DateTime, "yyyy.mm.dd,hh:nn");
        for (const double value : {bar.Open, bar.High, bar.Low, bar.Close}) price(value);
        text += ",100\r\n";
    }
    std::ofstream(path, std::ios::binary) << text;
}

// What `korvane-cli analyze FILE --range A B` does before it prints: load the file, run.
void BM_LoadAndRun(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("korvane-million-" + std::to_string(::getpid()) + ".csv");
    WriteTerminalExport(Series(), path);
    RuleLibrary library;
    if (!LoadShippedLibrary(state, library)) return;
    PointLimit pointLimit(16);
    std::size_t counts = 0;
    for (auto _ : state) {
        const auto history = std::make_shared<PriceHistory>();
        LoadPriceFile(path.string(), *history);
        ResultKeepingObserver observer;
        AnalysisRun run(history, library, RangeOf(*history, true), pointLimit, observer);
        run.Execute();
        if (!observer.error.empty() || !observer.result) {
            state.SkipWithError(("the run failed: " + observer.error).c_str());
            break;
        }
        counts = observer.result->Position->Child.size();
    }
    std::filesystem::remove(path);
    state.counters["counts"] = static_cast<double>(counts);
    state.counters["peakMB"] = PeakResidentMegabytes();
}

// The week again, with the pyramid an earlier run of the same bars built: what the window's
// second run of one file does, whatever the file's length.
void BM_RunAgain(benchmark::State& state) {
    RuleLibrary library;
    if (!LoadShippedLibrary(state, library)) return;
    const auto history = std::make_shared<const PriceHistory>(Series());
    const AnalysisSettings settings = RangeOf(*history, true);
    PointLimit pointLimit(16);
    std::shared_ptr<const SwingPyramid> pyramid;
    {
        ResultKeepingObserver observer;
        AnalysisRun first(history, library, settings, pointLimit, observer);
        first.Execute();
        if (!observer.result) {
            state.SkipWithError(("the first run failed: " + observer.error).c_str());
            return;
        }
        pyramid = observer.result->Pyramid;
    }
    std::size_t counts = 0;
    for (auto _ : state) {
        ResultKeepingObserver observer;
        AnalysisRun run(history, library, settings, pointLimit, observer, pyramid);
        run.Execute();
        if (!observer.error.empty() || !observer.result) {
            state.SkipWithError(("the run failed: " + observer.error).c_str());
            return;
        }
        counts = observer.result->Position->Child.size();
    }
    state.counters["counts"] = static_cast<double>(counts);
    state.counters["peakMB"] = PeakResidentMegabytes();
}

// One iteration per process (the peak is the process's): wall time, and the CPU time of the
// whole process, both threads of a split build.
void OnceInWallAndProcessTime(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();
}

BENCHMARK_CAPTURE(BM_Pyramid, split, true)->Apply(OnceInWallAndProcessTime);
BENCHMARK_CAPTURE(BM_Pyramid, oneThread, false)->Apply(OnceInWallAndProcessTime);
BENCHMARK_CAPTURE(BM_Run, week, true)->Apply(OnceInWallAndProcessTime);
BENCHMARK(BM_LoadAndRun)->Name("BM_LoadAndRun/week")->Apply(OnceInWallAndProcessTime);
BENCHMARK(BM_RunAgain)->Name("BM_RunAgain/week")->Apply(OnceInWallAndProcessTime);
BENCHMARK_CAPTURE(BM_Run, whole, false)->Apply(OnceInWallAndProcessTime);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
