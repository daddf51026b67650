#include "scoring/CandidateScoring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "rules/RuleLibrary.h"
#include "scoring/FiboScore.h"
#include "scoring/RuleEvaluation.h"
#include "scoring/Targets.h"

namespace korvane {
namespace {

// The point number written at `position` of a count label, at least `lowest`. A position past
// the end, also one that wrapped below 0, holds none.
int PointDigit(std::string_view formula, std::size_t position, int lowest) {
    const char c = position < formula.size() ? formula[position] : '\0';
    if (c < '0' + lowest || c > '5') {
        throw ConversionError("count label \"" + std::string(formula) + "\" has no point number " +
                              std::to_string(lowest) + "..5 where one is needed");
    }
    return c - '0';
}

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

// The text of a rule's line, or null for kinds that show none.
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

std::string OfPattern(const TPatternDescription& pattern, const std::exception& error) {
    return "pattern \"" + pattern.PatternName + "\": " + error.what();
}

}  // namespace

std::array<std::int32_t, 6> PointStatesOf(std::string_view formula) {
    std::array<std::int32_t, 6> states;
    states.fill(PointAbsent);
    int b = 0;
    if (const std::size_t open = formula.find('<'); open != std::string_view::npos) {
        const int d = PointDigit(formula, open - 1, 1);
        states[static_cast<std::size_t>(d)] = PointFixed;
        states[static_cast<std::size_t>(d - 1)] = PointOpen;
        b = d + 1;
    }
    int c;
    if (const std::size_t running = formula.find('>'); running != std::string_view::npos) {
        const int e = PointDigit(formula, running - 1, 0);
        states[static_cast<std::size_t>(e)] = PointOpen;
        c = e - 1;
    } else {
        c = PointDigit(formula, formula.size() - 1, 0);
    }
    for (int k = b; k <= c; ++k) {
        states[static_cast<std::size_t>(k)] = PointFixed;
    }
    return states;
}

bool ScoreCandidate(TWaves_5& wave, EvaluationState& state) {
    const TPatternDescription& pattern = *wave.WaveArr;
    wave.Targets.clear();
    wave.RlsStr.clear();
    wave.TargetReward = -1;
    state.Direction = TDirection::None;
    state.TargetPrices.clear();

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

    // The direction is read from the prices the search wrote, before open points are settled.
    state.Direction = DirectionOf(state);
    if (state.Direction == TDirection::None) return false;

    // An open point takes its wave's extreme; the unfinished wave gets its targets.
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
            try {
                BuildTargets(state.TargetPrices, pattern.Targets, j, state);
            } catch (const ConversionError& error) {
                throw ConversionError(OfPattern(pattern, error));
            } catch (const RangeError& error) {
                throw RangeError(OfPattern(pattern, error));
            }
        }
        if (endState == PointFixed && (state.WaveLength[j] == 0 || state.WaveBars[j] == 0)) return false;
    }

    // Every rule first: the rules read only the state, so the ratio matrices, the rule lines and
    // the target texts are written only for a candidate that passes them all.
    const std::vector<PRules>& rules = pattern.Rules;
    state.RuleResults.resize(rules.size());
    state.EvaluatedRules.NextCandidate();
    for (std::size_t r = 0; r < rules.size(); ++r) {
        int result;
        try {
            result = EvaluateRule(*rules[r], state, state.EvaluatedRules);
        } catch (const RangeError& error) {
            throw RangeError(OfPattern(pattern, error));
        }
        if (result != rules[r]->Result && result != -1) return false;
        state.RuleResults[r] = static_cast<std::int8_t>(result);
    }
    for (std::size_t r = 0; r < rules.size(); ++r) {
        if (const std::string* text = RuleLineText(*rules[r])) {
            wave.RlsStr.push_back((state.RuleResults[r] == -1 ? "? " : "V ") + *text);
        }
    }
    for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 5; ++j) {
            const bool measured = state.IsWaveFixed(i) && state.IsWaveFixed(j);
            wave.LengthRatio[i][j] = measured ? state.WaveLength[i] / state.WaveLength[j] : -1;
            wave.TimeRatio[i][j] =
                measured ? static_cast<double>(state.WaveBars[i]) / static_cast<double>(state.WaveBars[j])
                         : -1;
        }
    }

    for (const double price : state.TargetPrices) {
        wave.Targets.push_back(FormatGeneral(price));
    }

    wave.TimeFibo = FiboScore(pattern.TimeFibo, wave, "TimeFibo");
    wave.ValueFibo = FiboScore(pattern.ValueFibo, wave, "ValueFibo");
    wave.ProportionFibo = FiboScore(pattern.ProportionFibo, wave, "ProportionFibo");
    wave.Fibonacci = 0.25 * wave.TimeFibo + 0.25 * wave.ValueFibo + 0.5 * wave.ProportionFibo;
    wave.PatternProbability = pattern.PatternProbability;
    wave.PatternScore = 0.11 * wave.PatternProbability + 0.3 * wave.Fibonacci;
    return true;
}

}  // namespace korvane
