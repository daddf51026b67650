// The table-driven search against the literal transcription of the four searches on random
// price series, with the shipped rule library and with one that rejects most counts: the same
// counts, records, scores, orders and shared nodes, for both top-level searches.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <unordered_map>

#include "ShippedRules.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "search/LiteralWaveSearch.h"
#include "search/SearchTestSupport.h"
#include "search/WaveSearch.h"

namespace korvane {
namespace {

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// A random walk of `count` bars with prices of two decimals and wicks on both sides.
std::vector<TBar> RandomWalk(unsigned seed, int count) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> move(-60, 60);
    std::uniform_int_distribution<int> wick(0, 15);
    std::vector<TBar> bars;
    int close = 100000;
    for (int i = 0; i < count; ++i) {
        const int open = close;
        close += move(random);
        const int high = std::max(open, close) + wick(random);
        const int low = std::min(open, close) - wick(random);
        bars.push_back({40000.0 + i, open / 100.0, high / 100.0, low / 100.0, close / 100.0});
    }
    return bars;
}

// The first difference between the two trees below `a` and `b`, or "" when they agree. A node
// met again must be the partner of the node met before: memo hits share the same nodes.
std::string FirstDifference(const TNode& a, const TNode& b,
                            std::unordered_map<const TNode*, const TNode*>& seen, const std::string& path) {
    if (a.Child.size() != b.Child.size()) {
        return path + ": " + std::to_string(a.Child.size()) + " children against " +
               std::to_string(b.Child.size());
    }
    for (std::size_t i = 0; i < a.Child.size(); ++i) {
        const TNode& x = *a.Child[i];
        const TNode& y = *b.Child[i];
        const std::string at = path + "/" + x.Text + "#" + std::to_string(i);
        if (x.Text != y.Text) return at + ": text " + x.Text + " against " + y.Text;
        if (x.IsPosition()) {
            if ((x.Entry == nullptr) != (y.Entry == nullptr)) return at + ": memo registration differs";
        } else {
            const auto known = seen.find(&x);
            if (known != seen.end()) {
                if (known->second != &y) return at + ": a shared node is not shared alike";
                continue;
            }
            seen.emplace(&x, &y);
            const TWaves_5& v = *x.Ptr;
            const TWaves_5& w = *y.Ptr;
            if (testing::Describe(x) != testing::Describe(y))
                return at + ": " + testing::Describe(x) + " against " + testing::Describe(y);
            if (v.IWave != w.IWave || v.VWave != w.VWave || v.PatternScore != w.PatternScore ||
                v.PatternProbability != w.PatternProbability || v.Fibonacci != w.Fibonacci ||
                v.RlsStr != w.RlsStr || v.Targets != w.Targets) {
                return at + ": points or scores differ, " + FormatGeneral(v.PatternScore) + " against " +
                       FormatGeneral(w.PatternScore);
            }
        }
        std::string difference = FirstDifference(x, y, seen, at);
        if (!difference.empty()) return difference;
    }
    return "";
}

// Counts the candidate nodes below `node`, each once, and collects their labels.
std::size_t CountCandidates(const TNode& node, std::unordered_map<const TNode*, bool>& seen,
                            std::set<std::string>& formulas) {
    std::size_t count = 0;
    for (const TNode* child : node.Child) {
        if (!child->IsPosition()) {
            if (!seen.emplace(child, true).second) continue;
            formulas.insert(child->Ptr->Formula);
            ++count;
        }
        count += CountCandidates(*child, seen, formulas);
    }
    return count;
}

// Runs both top-level searches of both implementations on random walks and expects equal
// trees; collects the labels met.
void ExpectSameSearches(const RuleLibrary& library, unsigned firstSeed, unsigned seeds,
                        std::set<std::string>& formulas) {
    for (unsigned seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        const int barCount = 80 + 40 * static_cast<int>(seed % 6);
        const int M = 4 + static_cast<int>(seed % 9);
        const std::vector<TBar> bars = RandomWalk(seed, barCount);
        SwingPyramid pyramid(bars, 2);
        const int levels = pyramid.BuildSwingPyramid(nullptr);
        for (const bool openEnd : {false, true}) {
            const std::string what = "seed " + std::to_string(seed) + (openEnd ? " open end" : " open both");
            TPatternDescription rootPattern;
            rootPattern.Subwaves[1] = library.PatternLibrary;
            TWaves_5 root;
            // The open-end search needs a swing point of the coarsest level at its start.
            root.IWave[0] = openEnd ? pyramid.Points(levels - 1).iZigZag.front() : 0;
            root.IWave[1] = barCount - 1;
            root.WaveArr = &rootPattern;

            EvaluationState state(bars);
            CandidateTree tree;
            PointLimit pointLimit(M);
            WaveSearch search(pyramid, library, state, tree, pointLimit, nullptr);
            TNode position;
            TWaves_5 literalRoot = root;
            CandidateTree literalTree;
            testing::LiteralWaveSearch literal(pyramid, library, state, literalTree, M);
            TNode literalPosition;
            if (openEnd) {
                search.SearchOpenEnd(&root, 1, &position, levels - 1);
                literal.SearchOpenEnd(&literalRoot, 1, &literalPosition, levels - 1);
            } else {
                search.SearchOpenBoth(&root, 1, &position, levels - 1);
                literal.SearchOpenBoth(&literalRoot, 1, &literalPosition, levels - 1);
            }
            std::unordered_map<const TNode*, const TNode*> seen;
            EXPECT_EQ(FirstDifference(position, literalPosition, seen, "top"), "") << what;
            std::unordered_map<const TNode*, bool> counted;
            CountCandidates(position, counted, formulas);
        }
    }
}

TEST(WaveSearchDifferentialTest, AgreesWithTheLiteralSearchesWithTheShippedLibrary) {
    RuleLibrary library;
    QuietSink sink;
    LoadRuleFile(library, testing::ShippedRulesPath(), sink);
    std::set<std::string> formulas;
    ExpectSameSearches(library, 1, 12, formulas);
    // The trees are deep enough for every label of every search to have been compared.
    EXPECT_EQ(formulas.size(), 16u);
}

// Patterns whose proportion rules reject most counts, so that calls often go on to later
// stages with wider windows found at finer levels.
TEST(WaveSearchDifferentialTest, AgreesWithTheLiteralSearchesWhenMostCountsAreRejected) {
    RuleLibrary library;
    struct Rule {
        int wave1, wave2;
        double low, high;
    };
    struct Pattern {
        const char* name;
        int numWave;
        double probability;
        std::vector<Rule> rules;
    };
    const Pattern patterns[] = {
        {"Zig", 3, 50, {{1, 2, 1.6, 3}}},
        {"Flat", 3, 30, {{1, 2, 0.9, 1.1}, {3, 2, 1.1, 1.6}}},
        {"Impulse", 5, 60, {{1, 2, 1.5, 4}, {3, 4, 1.5, 4}}},
        {"Triangle", 5, 20, {{1, 3, 1.1, 2}, {3, 5, 1.1, 2}}},
    };
    const std::vector<std::string> mixed{"w", "1", "Zig", "0.5", "Impulse", "2", "Flat", "1", "Triangle"};
    const std::vector<std::string> corrective{"c", "1", "Zig", "1", "Flat"};
    const std::vector<std::string> impulsive{"i", "3", "Impulse", "x", "Zig"};
    for (const Pattern& pattern : patterns) {
        const std::vector<std::vector<std::string>> lists =
            pattern.numWave == 3
                ? std::vector<std::vector<std::string>>{corrective, mixed, corrective}
                : std::vector<std::vector<std::string>>{impulsive, corrective, impulsive, mixed, impulsive};
        TPatternDescription& description =
            testing::AddPattern(library, pattern.name, pattern.numWave, pattern.probability, lists);
        for (const Rule& rule : pattern.rules) {
            TRule proportion;
            proportion.RuleType = "proportion";
            proportion.RuleName =
                std::string(pattern.name) + std::to_string(rule.wave1) + std::to_string(rule.wave2);
            proportion.RuleDescription =
                TRuleproportionDescription{rule.wave1, rule.wave2, rule.low, rule.high, proportion.RuleName};
            description.Rules.push_back(library.AddReference(1, library.AddRule(std::move(proportion))));
        }
    }
    std::set<std::string> formulas;
    ExpectSameSearches(library, 101, 24, formulas);
    EXPECT_EQ(formulas.size(), 16u);
}

}  // namespace
}  // namespace korvane
