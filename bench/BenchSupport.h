#pragma once
// What the analysis benchmarks share: a sink for rule-file messages and the memory gauges.

#include <malloc.h>
#include <sys/resource.h>

#include <string>

#include "rules/MessageSink.h"

namespace korvane::bench {

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// Bytes the allocator has handed out and not yet taken back.
inline double HeapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

// The process's peak resident memory so far.
inline double PeakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace korvane::bench
