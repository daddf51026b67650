#include "scoring/Invalidation.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/RuleLibrary.h"
#include "scoring/CandidateScoring.h"
#include "scoring/RuleEvaluation.h"

namespace korvane {
namespace {

// A rule whose every determinate result other than `demanded` rejects the count.
struct BindingRule {
    PRules entry;
    int demanded;
};

// A rule and the result demanded of it: what a walk for binding rules has visited.
using VisitedRule = std::pair<const TRule*, int>;

// Each rule is visited once for each result demanded of it: a library may share a rule among
// many operands (an AND of a rule with itself, repeated), which a walk without memory would
// follow exponentially often.
void CollectBinding(PRules entry, int demanded, std::set<VisitedRule>& visited,
                    std::vector<BindingRule>& out) {
    const TRule& rule = *entry->Rule;
    if (!visited.emplace(&rule, demanded).second) return;
    if (rule.RuleType == "Fibonacci") {
        out.push_back({entry, demanded});
    } else if (const auto* yesno = std::get_if<TRuleyesnoDescription>(&rule.RuleDescription)) {
        if (yesno->yesno != nullptr) CollectBinding(yesno->yesno, demanded, visited, out);
    } else if (const auto* both = std::get_if<TRuleANDDescription>(&rule.RuleDescription);
               both && demanded == 1) {
        // The "AND" gives 0, and so rejects, as soon as an operand that must hold gives 0.
        for (const PRules operand : {both->AND1, both->AND2}) {
            if (operand != nullptr && operand->Result == 1) CollectBinding(operand, 1, visited, out);
        }
    }
}

// The price at which the running point j meets the level that a "val" or "len" rule compares
// it with, or nothing when the rule does not compare point j with something fixed.
std::optional<double> ComparedLevel(const TRuleFibonacciDescription& d, int j, const EvaluationState& state) {
    if (d.P == "val" && (d.Wave1 == j || d.Wave2 == j)) {
        const int other = d.Wave1 == j ? d.Wave2 : d.Wave1;
        if (other < 0 || other >= j || state.PointState[static_cast<std::size_t>(other)] != PointFixed) {
            return std::nullopt;
        }
        return state.PointValue[static_cast<std::size_t>(other)];
    }
    // The running wave measured against the length it may not reach, as the rule computes it.
    if (d.P == "len" && d.Wave2 == j && d.Wave1 >= 1 && d.Wave1 < j && state.IsWaveFixed(d.Wave1) &&
        d.Ratio != 0) {
        const double expected = state.WaveLength[d.Wave1] / d.Ratio;
        const double start = state.PointValue[static_cast<std::size_t>(j) - 1];
        return state.WaveRises(j) ? start + expected : start - expected;
    }
    return std::nullopt;
}

// Whether `binding` rejects the count once its running point j has gone just beyond `level`
// in the wave's direction of travel. The state is put back as it was.
bool FailsBeyond(const BindingRule& binding, int j, double level, EvaluationState& state) {
    const bool rises = state.WaveRises(j);
    const double step = 1e-9 * std::max(1.0, std::fabs(level));
    const double probe = rises ? level + step : level - step;
    const auto end = static_cast<std::size_t>(j);
    double& reached = rises ? state.WaveHigh[j] : state.WaveLow[j];
    const double keptValue = state.PointValue[end];
    const double keptReached = reached;
    const double keptLength = state.WaveLength[j];
    state.PointValue[end] = probe;
    reached = probe;
    state.WaveLength[j] = std::fabs(probe - state.PointValue[end - 1]);
    state.EvaluatedRules.NextCandidate();  // the probe is another candidate
    const int result = EvaluateRule(*binding.entry, state, state.EvaluatedRules);
    state.PointValue[end] = keptValue;
    reached = keptReached;
    state.WaveLength[j] = keptLength;
    return result != -1 && result != binding.demanded;
}

}  // namespace

std::optional<TInvalidation> InvalidationOf(const TWaves_5& count, EvaluationState& state) {
    if (count.Formula.find('>') == std::string::npos) return std::nullopt;
    TWaves_5 copy = count;
    if (!ScoreCandidate(copy, state)) return std::nullopt;

    int j = 1;
    while (j < 5 && !(state.PointState[static_cast<std::size_t>(j)] == PointOpen &&
                      state.PointState[static_cast<std::size_t>(j) - 1] == PointFixed)) {
        ++j;
    }
    TInvalidation levels;
    levels.Wave = j;
    const bool rises = state.WaveRises(j);
    const double start = state.PointValue[static_cast<std::size_t>(j) - 1];
    const double reached = state.PointValue[static_cast<std::size_t>(j)];
    (rises ? levels.Below : levels.Above) = start;

    std::vector<BindingRule> bindings;
    std::set<VisitedRule> visited;
    for (const PRules entry : copy.WaveArr->Rules) CollectBinding(entry, entry->Result, visited, bindings);
    std::optional<double> nearest;
    for (const BindingRule& binding : bindings) {
        const auto& d = std::get<TRuleFibonacciDescription>(binding.entry->Rule->RuleDescription);
        const std::optional<double> level = ComparedLevel(d, j, state);
        if (!level || (rises ? *level < reached : *level > reached)) continue;
        if (!FailsBeyond(binding, j, *level, state)) continue;
        if (!nearest || (rises ? *level < *nearest : *level > *nearest)) nearest = level;
    }
    (rises ? levels.Above : levels.Below) = nearest;
    return levels;
}

}  // namespace korvane
