#include "scoring/RuleEvaluation.h"

#include <algorithm>
#include <string>

#include "data/Errors.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

// Waves 1 to 3 taken together; the rule language allows it as an operand of "len" and "time".
constexpr int CompositeWave = 123;

constexpr std::string_view InternalPoints = "InternalPoints";

void CheckPoint(int point) {
    if (point < 0 || point > 5) {
        throw RangeError("point number " + std::to_string(point) + " outside 0..5");
    }
}

void CheckWave(int wave) {
    if (wave < 1 || wave > 5) {
        throw RangeError("wave number " + std::to_string(wave) + " outside 1..5");
    }
}

// An operand that named no rule when the library was loaded cannot be decided.
int EvaluateOperand(PRules operand, const EvaluationState& state, RuleMemo& memo) {
    return operand == nullptr ? -1 : EvaluateRule(*operand, state, memo);
}

bool Matches(PRules operand, int result) {
    return operand != nullptr && result == operand->Result;
}

int EvaluateProportion(const TRuleproportionDescription& d, const EvaluationState& state) {
    const int b = CompareLengths(d.Wave1, d.Wave2, "len", "NoInternalPoints", d.Ratio1, state);
    // The upper bound is turned into a lower bound of the inverse ratio; a bound of 0 has none.
    const int c =
        d.Ratio2 == 0 ? -1 : CompareLengths(d.Wave2, d.Wave1, "len", "NoInternalPoints", 1 / d.Ratio2, state);
    if (b == 1 && c == 1) return 1;
    if (b == 0 || c == 0) return 0;
    return -1;
}

int DispatchRule(const TRule& rule, const EvaluationState& state, RuleMemo& memo) {
    const std::string& kind = rule.RuleType;
    if (kind == "Fibonacci") {
        const auto& d = std::get<TRuleFibonacciDescription>(rule.RuleDescription);
        if (d.P == "val") return CompareLevels(d.Wave1, d.Wave2, d.IP, state);
        if (d.P == "len" || d.P == "time") return CompareLengths(d.Wave1, d.Wave2, d.P, d.IP, d.Ratio, state);
        return -1;
    }
    if (kind == "OR") {
        const auto& d = std::get<TRuleORDescription>(rule.RuleDescription);
        const int a = EvaluateOperand(d.OR1, state, memo);
        const int b = EvaluateOperand(d.OR2, state, memo);
        if (Matches(d.OR1, a) || Matches(d.OR2, b)) return 1;
        if (a == 0 && b == 0) return 0;
        return -1;
    }
    if (kind == "AND") {
        const auto& d = std::get<TRuleANDDescription>(rule.RuleDescription);
        const int a = EvaluateOperand(d.AND1, state, memo);
        const int b = EvaluateOperand(d.AND2, state, memo);
        if (Matches(d.AND1, a) && Matches(d.AND2, b)) return 1;
        if (a == 0 || b == 0) return 0;
        return -1;
    }
    if (kind == "yesno") {
        return EvaluateOperand(std::get<TRuleyesnoDescription>(rule.RuleDescription).yesno, state, memo);
    }
    if (kind == "proportion") {
        return EvaluateProportion(std::get<TRuleproportionDescription>(rule.RuleDescription), state);
    }
    if (kind == "BackwardRetrace") {
        const auto& d = std::get<TRuleRetraceDescription>(rule.RuleDescription);
        return EvaluateBackwardRetrace(d.Wave, d.Ratio, state);
    }
    // "ForwardRetrace", "Channel", "Indicator", "ConditionalStructure" and unknown kinds
    // have no check.
    return -1;
}

}  // namespace

int EvaluateRule(const TRules& entry, const EvaluationState& state, RuleMemo& memo) {
    const TRule& rule = *entry.Rule;
    int result = memo.Find(rule);
    if (result != RuleMemo::Unknown) return result;
    result = WithErrorContext([&] { return "rule " + QuoteText(rule.RuleName); },
                              [&] { return DispatchRule(rule, state, memo); });
    memo.Store(rule, result);
    return result;
}

int CompareLevels(int w1, int w2, std::string_view ip, const EvaluationState& state) {
    CheckPoint(w1);
    CheckPoint(w2);
    const bool up = state.Direction == TDirection::Up;
    const int hi = std::max(w1, w2);
    const int lo = std::min(w1, w2);
    const double loLevel = state.PointValue[static_cast<std::size_t>(lo)];
    double hiLevel = state.PointValue[static_cast<std::size_t>(hi)];
    int hiCheck = hi;
    if (ip == InternalPoints) {
        // The extreme wave hi reached in its direction of travel; for two adjacent points whose
        // later one is odd, the extreme against its travel, checked at point lo.
        if (hi % 2 == 0 || hi - lo == 1) {
            hiLevel = up ? state.WaveLow[hi] : state.WaveHigh[hi];
            hiCheck = hi % 2 == 0 ? hi : lo;
        } else {
            hiLevel = up ? state.WaveHigh[hi] : state.WaveLow[hi];
        }
    }
    // Operand 1 is the hi side, also when both name the same point.
    const bool firstIsHi = w1 >= w2;
    const double level1 = firstIsHi ? hiLevel : loLevel;
    const double level2 = firstIsHi ? loLevel : hiLevel;
    const int i1 = firstIsHi ? hiCheck : lo;
    const int i2 = firstIsHi ? lo : hiCheck;
    const int s1 = state.PointState[static_cast<std::size_t>(i1)];
    const int s2 = state.PointState[static_cast<std::size_t>(i2)];
    // An open point counts only as the first operand when even, only as the second when odd.
    const bool first = s1 == PointFixed || (s1 == PointOpen && i1 % 2 == 0);
    const bool second = s2 == PointFixed || (s2 == PointOpen && i2 % 2 == 1);
    if (!first || !second) return -1;
    return up ? level1 >= level2 : level1 <= level2;
}

int CompareLengths(int w1, int w2, std::string_view measure, std::string_view ip, double ratio,
                   const EvaluationState& state) {
    if (w1 != CompositeWave) CheckWave(w1);
    if (w2 != CompositeWave) CheckWave(w2);
    // The composite has no single later wave, nor has a wave compared with itself.
    if (w1 == CompositeWave || w2 == CompositeWave || w1 == w2) return -1;
    const int start2 = state.PointState[static_cast<std::size_t>(w2 - 1)];
    const int end2 = state.PointState[static_cast<std::size_t>(w2)];
    // Wave w2 needs a fixed point, and an absent one leaves it unmeasured.
    if (!state.IsWaveFixed(w1) || start2 == PointAbsent || end2 == PointAbsent ||
        (start2 != PointFixed && end2 != PointFixed)) {
        return -1;
    }
    if (measure == "time") {
        if (state.WaveBars[w2] == 0) return -1;
        return static_cast<double>(state.WaveBars[w1]) / static_cast<double>(state.WaveBars[w2]) >= ratio;
    }
    // The later wave is measured from its start to its actual end against the length it would
    // have if length(w1) were exactly ratio x length(w2).
    const bool firstIsLater = w1 > w2;
    const int hi = std::max(w1, w2);
    const int lo = std::min(w1, w2);
    if (!firstIsLater && ratio == 0) return -1;
    const double expected = firstIsLater ? state.WaveLength[lo] * ratio : state.WaveLength[lo] / ratio;
    const bool rises = state.WaveRises(hi);
    const double start = state.PointValue[static_cast<std::size_t>(hi - 1)];
    const double threshold = rises ? start + expected : start - expected;
    double end = state.PointValue[static_cast<std::size_t>(hi)];
    if (ip == InternalPoints) end = rises ? state.WaveHigh[hi] : state.WaveLow[hi];
    if (firstIsLater) return rises ? end > threshold : end < threshold;
    return rises ? end < threshold : end > threshold;
}

int EvaluateBackwardRetrace(int w, double r, const EvaluationState& state) {
    CheckWave(w);
    if (!state.IsWaveFixed(w)) return -1;
    const double start = state.PointValue[static_cast<std::size_t>(w - 1)];
    const double excursion = state.WaveRises(w) ? state.WaveHigh[w] - start : start - state.WaveLow[w];
    return state.WaveLength[w] / excursion >= r;
}

}  // namespace korvane
