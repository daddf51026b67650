#pragma once
// Small libraries and bar series for the search, run and result tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/NumberFormat.h"
#include "data/PriceHistory.h"
#include "rules/RuleLibrary.h"
#include "search/CandidateTree.h"

namespace korvane::testing {

// One bar per price, High = Low = Open = Close, one day apart.
inline std::vector<TBar> BarsFromPrices(const std::vector<double>& prices) {
    std::vector<TBar> bars;
    for (std::size_t i = 0; i < prices.size(); ++i) {
        bars.push_back({40000.0 + static_cast<double>(i), prices[i], prices[i], prices[i], prices[i]});
    }
    return bars;
}

// Peaks of 100 at bars 0, 4, 8, ... and troughs of 90 at bars 2, 6, 10, ..., with 95 between:
// one swing level (thresholds 1 to 9 give the same points) whose points lie on the even bars,
// so that an odd bar lies strictly between two points.
inline std::vector<TBar> EvenSwingBars(int count) {
    std::vector<double> prices;
    for (int i = 0; i < count; ++i) prices.push_back(i % 2 == 1 ? 95 : (i % 4 == 0 ? 100 : 90));
    return BarsFromPrices(prices);
}

// Adds a pattern without rules or tables to the next free slot. Each subwave list reads
// {label, weight, name, weight, name, ...}.
inline TPatternDescription& AddPattern(RuleLibrary& library, const std::string& name, int numWave,
                                       double probability,
                                       const std::vector<std::vector<std::string>>& subwaves) {
    for (int slot = 1; slot <= RuleLibrary::MaxPatterns; ++slot) {
        if (library.PatternTable[slot]) continue;
        library.PatternTable[slot] = std::make_unique<TPatternDescription>();
        TPatternDescription& pattern = *library.PatternTable[slot];
        pattern.PatternName = name;
        pattern.NumWave = numWave;
        pattern.PatternProbability = probability;
        for (std::size_t k = 0; k < subwaves.size(); ++k)
            pattern.Subwaves[static_cast<int>(k) + 1] = subwaves[k];
        if (library.PatternLibrary.empty()) library.PatternLibrary.push_back("-1");  // the list's label
        library.PatternLibrary.push_back("-1");
        library.PatternLibrary.push_back(name);
        return pattern;
    }
    throw std::logic_error("no free pattern slot");
}

// Makes `pattern` reject every count in which wave `wave1` is fixed and wave `wave2` has a fixed
// point and no absent one: their length ratio would have to lie strictly between 1000 and 2000.
inline void RejectFixedWaves(RuleLibrary& library, TPatternDescription& pattern, int wave1, int wave2) {
    TRule rule;
    rule.RuleType = "proportion";
    rule.RuleName = "never" + std::to_string(wave1) + std::to_string(wave2);
    rule.RuleDescription = TRuleproportionDescription{wave1, wave2, 1000, 2000, "never"};
    pattern.Rules.push_back(library.AddReference(1, library.AddRule(std::move(rule))));
}

// "Name Formula bar:price bar:price ..." for the six points of a count.
inline std::string Describe(const TNode& node) {
    const TWaves_5& w = *node.Ptr;
    std::ostringstream text;
    text << node.Text << ' ' << w.Formula;
    for (std::size_t k = 0; k < 6; ++k) text << ' ' << w.IWave[k] << ':' << FormatGeneral(w.VWave[k]);
    return text.str();
}

inline std::vector<std::string> DescribeChildren(const TNode& node) {
    std::vector<std::string> lines;
    for (const TNode* child : node.Child) lines.push_back(Describe(*child));
    return lines;
}

// `length` one-minute bars of a random walk in whole price steps (seeded), each bar two steps
// beyond its open and close.
inline std::vector<TBar> MinuteRandomWalk(std::uint64_t seed, int length) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> step(0, 12);
    std::vector<TBar> bars;
    double close = 100000;
    for (int i = 0; i < length; ++i) {
        const double open = close;
        close += std::round(step(rng));
        bars.push_back(TBar{i / 1440.0, open, std::max(open, close) + 2, std::min(open, close) - 2, close});
    }
    return bars;
}

// Every count of the tree under `position`, depth first, with its points and score. The memo
// tables share subtrees: a count met again is written as a reference to its first place.
inline void DumpCounts(const TNode& position, int depth, std::map<const TNode*, int>& seen,
                       std::ostream& out) {
    for (const TNode* count : position.Child) {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
        const auto [place, first] = seen.emplace(count, static_cast<int>(seen.size()));
        if (!first) {
            out << "#" << place->second << "\n";
            continue;
        }
        out << Describe(*count) << " " << count->Ptr->PatternScore << "\n";
        for (const TNode* wave : count->Child) DumpCounts(*wave, depth + 1, seen, out);
    }
}

inline std::string DumpCounts(const TNode& position) {
    std::ostringstream out;
    std::map<const TNode*, int> seen;
    DumpCounts(position, 0, seen, out);
    return out.str();
}

}  // namespace korvane::testing
