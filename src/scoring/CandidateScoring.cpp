#include "scoring/CandidateScoring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"
#include "rules/RuleLibrary.h"
#include "scoring/CountFormula.h"
#include "scoring/FiboScore.h"
#include "scoring/RuleEvaluation.h"
#include "scoring/Targets.h"

namespace korvane {
namespace {

// Length and duration of wave k from its two points as they stand.
void MeasureWave(EvaluationState& state, int k) {
    const auto end = static_cast<std::size_t>(k);
    state.WaveLength[k] = std::fabs(state.PointValue[end] - state.PointValue[end - 1]);
    state.WaveBars[k] = std::abs(state.PointBar[end] - state.PointBar[end - 1]);
}

// Up when every step between the outermost fixed points alternates as an "Up" count does,
// Down when every step alternates the other way; equal prices agree with neither.
TDirection DirectionOf(const EvaluationState& state) {
    int first = 6, last = -1;
    for (int k = 0; k <= 5; ++k) {
        if (state.PointState[static_cast<std::size_t>(k)] == PointFixed) {
            first = std::min(first, k);
            last = k;
        }
    }
    bool up = true, down = true;
    for (int i = first; i < last; ++i) {
        const double from = state.PointValue[static_cast<std::size_t>(i)];
        const double to = state.PointValue[static_cast<std::size_t>(i) + 1];
        const bool even = i % 2 == 0;
        up = up && (even ? to > from : to < from);
        down = down && (even ? to < from : to > from);
    }
    if (up) return TDirection::Up;
    if (down) return TDirection::Down;
    return TDirection::None;
}

// True when a wave whose start point is fixed goes back beyond that start over the bars after
// its start bar, up to and including its end bar (for a running wave the end of the searched
// stretch): a rising wave with a Low below its start price, a falling one with a High above it.
// A wave's start is its extreme, so no rule could make such a count right.
bool TravelsBeyondStart(const EvaluationState& state) {
    std::array<double, 4> extremes;
    for (int k = 1; k <= 5; ++k) {
        const auto end = static_cast<std::size_t>(k);
        if (state.PointState[end - 1] != PointFixed || state.PointState[end] == PointAbsent) continue;
        const std::int32_t startBar = state.PointBar[end - 1];
        const std::int32_t endBar = state.PointBar[end];
        if (endBar <= startBar) continue;
        const double start = state.PointValue[end - 1];
        const bool rises = state.WaveRises(k);
        // The wave's extremes include its start bar and so bound those of the bars after it:
        // only when they lie beyond the start is the table asked again without that bar.
        if (rises ? state.WaveLow[k] >= start : state.WaveHigh[k] <= start) continue;
        state.Extremes.FindRangeExtremes(startBar + 1, endBar, extremes);
        if (rises ? extremes[2] < start : extremes[0] > start) return true;
    }
    return false;
}

// The context of an error that arose in the pattern's data.
auto OfPattern(const TPatternDescription& pattern) {
    return [&pattern] { return "pattern " + QuoteText(pattern.PatternName); };
}

}  // namespace

namespace {

// Loads the points the search wrote into `state` and measures every wave as it stands, with
// its highest and lowest price.
void MeasurePoints(const TWaves_5& wave, EvaluationState& state) {
    for (std::size_t k = 0; k <= 5; ++k) {
        state.PointValue[k] = wave.VWave[k];
        state.PointBar[k] = wave.IWave[k];
    }
    std::array<double, 4> extremes;
    for (int k = 1; k <= 5; ++k) {
        MeasureWave(state, k);
        const auto end = static_cast<std::size_t>(k);
        state.Extremes.FindRangeExtremes(state.PointBar[end - 1], state.PointBar[end], extremes);
        state.WaveHigh[k] = extremes[0];
        state.WaveLow[k] = extremes[2];
    }
    state.PointState = PointStatesOf(wave.Formula);
}

// An open point takes its wave's extreme; the unfinished wave gets its target prices. False
// when a wave has zero length or duration.
bool SettleOpenPoints(const TPatternDescription& pattern, EvaluationState& state) {
    for (int j = 1; j <= 5; ++j) {
        const auto end = static_cast<std::size_t>(j);
        const int startState = state.PointState[end - 1];
        const int endState = state.PointState[end];
        if (startState == PointOpen && endState == PointFixed) {
            state.PointValue[end - 1] = state.IsTopPoint(j - 1) ? state.WaveHigh[j] : state.WaveLow[j];
            MeasureWave(state, j);
        } else if (startState == PointFixed && endState == PointOpen) {
            state.PointValue[end] = state.IsTopPoint(j) ? state.WaveHigh[j] : state.WaveLow[j];
            MeasureWave(state, j);
            if (state.WaveLength[j] == 0 || state.WaveBars[j] == 0) return false;
            // Prices now, texts only once the candidate is accepted.
            WithErrorContext(OfPattern(pattern),
                             [&] { BuildTargets(state.TargetPrices, pattern.Targets, j, state); });
        }
        if (endState == PointFixed && (state.WaveLength[j] == 0 || state.WaveBars[j] == 0)) return false;
    }
    return true;
}

// Whether a rule's result breaks the entry: determinate and not the one demanded.
bool Breaks(const TRules& entry, int result) {
    return result != entry.Result && result != -1;
}

// Every rule of the pattern, keeping each result; false when one gives a determinate result
// other than the one demanded, at the first such rule unless `readAll`.
bool PassesRules(const TPatternDescription& pattern, EvaluationState& state, bool readAll) {
    const std::vector<PRules>& rules = pattern.Rules;
    state.RuleResults.resize(rules.size());
    state.EvaluatedRules.NextCandidate();
    bool passes = true;
    for (std::size_t r = 0; r < rules.size(); ++r) {
        const int result = WithErrorContext(
            OfPattern(pattern), [&] { return EvaluateRule(*rules[r], state, state.EvaluatedRules); });
        state.RuleResults[r] = static_cast<std::int8_t>(result);
        if (Breaks(*rules[r], result)) {
            passes = false;
            if (!readAll) return false;
        }
    }
    return passes;
}

// What an accepted candidate shows: rule lines, target texts and scores, from the ratio
// matrices it leaves in `state`.
void WriteAcceptedCount(TWaves_5& wave, const TPatternDescription& pattern, EvaluationState& state) {
    const std::vector<PRules>& rules = pattern.Rules;
    for (std::size_t r = 0; r < rules.size(); ++r) {
        if (Breaks(*rules[r], state.RuleResults[r])) continue;  // only a checked own count has one
        if (const std::string* text = RuleLineText(*rules[r])) {
            wave.RlsStr.push_back(TRuleLine{text, state.RuleResults[r] == -1});
        }
    }
    for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 5; ++j) {
            const bool measured = state.IsWaveFixed(i) && state.IsWaveFixed(j);
            state.LengthRatio[i][j] = measured ? state.WaveLength[i] / state.WaveLength[j] : -1;
            state.TimeRatio[i][j] =
                measured ? static_cast<double>(state.WaveBars[i]) / static_cast<double>(state.WaveBars[j])
                         : -1;
        }
    }

    for (const double price : state.TargetPrices) {
        wave.Targets.push_back(FormatGeneral(price));
    }

    wave.TimeFibo = FiboScore(pattern.TimeFibo, state, "TimeFibo");
    wave.ValueFibo = FiboScore(pattern.ValueFibo, state, "ValueFibo");
    wave.ProportionFibo = FiboScore(pattern.ProportionFibo, state, "ProportionFibo");
    wave.Fibonacci = 0.25 * wave.TimeFibo + 0.25 * wave.ValueFibo + 0.5 * wave.ProportionFibo;
    wave.PatternProbability = pattern.PatternProbability;
    wave.PatternScore = 0.11 * wave.PatternProbability + 0.3 * wave.Fibonacci;
}

}  // namespace

const std::string* RuleLineText(const TRules& entry) {
    const TRule& rule = *entry.Rule;
    const bool demanded = entry.Result == 1;
    if (const auto* d = std::get_if<TRuleFibonacciDescription>(&rule.RuleDescription)) {
        return demanded ? &d->S1 : &d->S3;
    }
    if (const auto* d = std::get_if<TRuleORDescription>(&rule.RuleDescription)) {
        return demanded ? &d->S1 : &d->S3;
    }
    if (const auto* d = std::get_if<TRuleANDDescription>(&rule.RuleDescription)) {
        return demanded ? &d->S1 : &d->S3;
    }
    if (const auto* d = std::get_if<TRuleyesnoDescription>(&rule.RuleDescription)) {
        return demanded ? &d->S1 : &d->S3;
    }
    if (const auto* d = std::get_if<TRuleRetraceDescription>(&rule.RuleDescription)) {
        return &d->S1;
    }
    if (const auto* d = std::get_if<TRuleproportionDescription>(&rule.RuleDescription)) {
        return &d->S;
    }
    return nullptr;
}

namespace {

// ScoreCandidate's steps; with `check`, every rule is read and the count is written also when
// rules break, the results going into `check`.
bool Score(TWaves_5& wave, EvaluationState& state, CandidateCheck* check) {
    const TPatternDescription& pattern = *wave.WaveArr;
    wave.Targets.clear();
    wave.RlsStr.clear();
    wave.TargetReward = -1;
    state.Direction = TDirection::None;
    state.TargetPrices.clear();

    auto fail = [check](TCandidateFault fault) {
        if (check != nullptr) check->Fault = fault;
        return false;
    };
    MeasurePoints(wave, state);
    // The direction is read from the prices the search wrote, before open points are settled.
    state.Direction = DirectionOf(state);
    if (state.Direction == TDirection::None) return fail(TCandidateFault::Direction);
    if (TravelsBeyondStart(state)) return fail(TCandidateFault::BeyondStart);
    if (!SettleOpenPoints(pattern, state)) return fail(TCandidateFault::ZeroWave);
    // Every rule first: the rules read only the state, so the ratio matrices, the rule lines and
    // the target texts are written only for a candidate that passes them all.
    const bool passes = PassesRules(pattern, state, check != nullptr);
    if (check != nullptr) {
        check->RuleResults = state.RuleResults;
        for (std::size_t r = 0; r < pattern.Rules.size(); ++r) {
            if (Breaks(*pattern.Rules[r], state.RuleResults[r])) check->BrokenRules.push_back(r);
        }
        if (!check->BrokenRules.empty()) check->Fault = TCandidateFault::Rule;
    } else if (!passes) {
        return false;
    }
    WriteAcceptedCount(wave, pattern, state);
    return passes;
}

}  // namespace

bool ScoreCandidate(TWaves_5& wave, EvaluationState& state) {
    return Score(wave, state, nullptr);
}

CandidateCheck CheckCandidate(TWaves_5& wave, EvaluationState& state) {
    CandidateCheck check;
    Score(wave, state, &check);
    return check;
}

}  // namespace korvane
