#pragma once
// What the analysis benchmarks share: the shipped rule library and the memory gauges.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"

namespace korvane::bench {

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// Loads the repository's modern75.rls into `library`; without it the benchmark is skipped.
inline bool LoadShippedLibrary(benchmark::State& state, RuleLibrary& library) {
    const std::string rules = std::string(KORVANE_SOURCE_DIR) + "/rules/modern75.rls";
    if (!std::filesystem::exists(rules)) {
        state.SkipWithError("rule library not found");
        return false;
    }
    QuietSink sink;
    LoadRuleFile(library, rules, sink);
    return true;
}

// Bytes the allocator has handed out and not yet taken back, with the large blocks it maps on
// their own (a million bars' vector is one of them).
inline double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The process's peak resident memory so far.
inline double PeakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace korvane::bench
