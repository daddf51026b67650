// Loading rule files: the shipped library, and files made of one 10 MB token, which must stay
// linear in their size.

#include <benchmark/benchmark.h>

#include <string>

#include "data/Errors.h"
#include "data/FileAccess.h"
#include "rules/RuleFileReader.h"

namespace korvane {
namespace {

// Drops every message, so the timing holds no cost of collecting or printing them.
class QuietObserver : public RuleLoadObserver {
public:
    void PositionMessage(const std::string&, RuleFilePosition) override {}
};

void Load(benchmark::State& state, const std::string& bytes) {
    QuietObserver observer;
    for (auto _ : state) {
        // A fresh library for each pass keeps rules from piling up across iterations; its
        // construction and destruction are timed too.
        RuleLibrary library;
        ReadRuleText(library, bytes, "bench.rls", observer);
        benchmark::DoNotOptimize(library.RuleList.data());
    }
    // Reported as bytes per second, which lets inputs of different size be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_LoadShippedLibrary(benchmark::State& state) {
    std::string bytes;
    // The file is read once, outside the timed loop, so only parsing is measured; a KorvaneError
    // skips this benchmark and the others still run.
    try {
        bytes = ReadFileBytes(std::string(KORVANE_SOURCE_DIR) + "/rules/modern75.rls");
    } catch (const KorvaneError& error) {
        state.SkipWithError(error.what());
        return;
    }
    Load(state, bytes);
}
BENCHMARK(BM_LoadShippedLibrary);

void BM_HugeWord(benchmark::State& state) {
    Load(state, std::string(10'000'000, 'w'));
}
BENCHMARK(BM_HugeWord)->Unit(benchmark::kMillisecond);

void BM_HugeText(benchmark::State& state) {
    // The long run of blanks sits inside an otherwise short rule, between its t and the first
    // semicolon.
    Load(state, "Channel : C { t" + std::string(10'000'000, ' ') + " ; ; ; ; ; }");
}
BENCHMARK(BM_HugeText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
