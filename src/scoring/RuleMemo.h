#pragma once
// The results of the rules already evaluated for the candidate being scored. A rule's result
// depends on the candidate alone, so a rule named by many others is evaluated once per
// candidate: without this, a chain of "AND" rules each naming the previous one twice costs
// 2^n evaluations. Entries carry the number of the candidate they belong to, so moving on to
// the next candidate clears nothing, and once the memo has room for the library's rules it
// allocates nothing.

#include <cstdint>
#include <vector>

#include "rules/RuleLibrary.h"

namespace korvane {

class RuleMemo {
public:
    static constexpr int Unknown = 2;  // not evaluated for this candidate yet

    // Forgets every result: the evaluation state now holds another candidate.
    void NextCandidate() {
        if (++candidate_ == 0) {  // wrapped: stale entries could match again
            entries_.assign(entries_.size(), Entry{});
            candidate_ = 1;
        }
    }

    // The result stored for `rule` since the last NextCandidate, or Unknown.
    int Find(const TRule& rule) const {
        return rule.Index < entries_.size() && entries_[rule.Index].candidate == candidate_
                   ? entries_[rule.Index].result
                   : Unknown;
    }

    void Store(const TRule& rule, int result) {
        if (rule.Index >= entries_.size()) entries_.resize(rule.Index + 1);
        entries_[rule.Index] = {candidate_, static_cast<std::int8_t>(result)};
    }

private:
    struct Entry {
        std::uint32_t candidate = 0;
        std::int8_t result = 0;
    };
    std::vector<Entry> entries_;
    std::uint32_t candidate_ = 1;
};

}  // namespace korvane
