#pragma once
// The measurements of the candidate being scored. One object per run, owned by the run and
// used by its thread alone; ScoreCandidate overwrites it for every candidate and the rule
// evaluation, the Fibonacci scoring and the targets read it while that candidate is scored.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "data/OneBasedArray.h"
#include "data/PriceHistory.h"
#include "scoring/RangeExtremes.h"
#include "scoring/RuleMemo.h"

namespace korvane {

// The count's direction: "Up", "Down", or not decided yet.
enum class TDirection : std::uint8_t { None, Up, Down };

// Wave ratios indexed [1..5][1..5], first index = row: LengthRatio[i][j] = length of wave i /
// length of wave j. An entry is exactly -1 unless both waves are fixed.
using TRatioMatrix = OneBasedArray<OneBasedArray<double, 5>, 5>;

// Point states.
inline constexpr std::int32_t PointAbsent = -1;  // not part of the pattern
inline constexpr std::int32_t PointOpen = 0;     // start of a first or end of a last wave, not pinned
inline constexpr std::int32_t PointFixed = 1;    // a confirmed swing point

struct EvaluationState {
    // Builds the range-extremes table over `bars` (a copy; `bars` may change afterwards).
    explicit EvaluationState(std::span<const TBar> bars) : Extremes(bars) {}

    RangeExtremesTable Extremes;

    std::array<double, 6> PointValue{};        // points 0..5; an open point gets its wave's extreme
    std::array<std::int32_t, 6> PointBar{};    // points 0..5; never replaced
    std::array<std::int32_t, 6> PointState{};  // points 0..5: PointFixed, PointOpen or PointAbsent
    OneBasedArray<double, 5> WaveLength;       // |PointValue[k] - PointValue[k-1]|
    OneBasedArray<std::int32_t, 5> WaveBars;   // |PointBar[k] - PointBar[k-1]|
    OneBasedArray<double, 5> WaveHigh;         // highest High of bars PointBar[k-1]..PointBar[k]
    OneBasedArray<double, 5> WaveLow;          // lowest Low of the same bars
    TDirection Direction = TDirection::None;
    // The ratios of the candidate's fixed waves, which its Fibonacci scores read. They are the
    // scoring's, not the count's: nothing reads them once it is scored, and a kept count
    // would carry 400 bytes of them.
    TRatioMatrix LengthRatio;
    TRatioMatrix TimeRatio;

    // Scratch of ScoreCandidate, kept here so that its capacity carries over from candidate
    // to candidate and a rejected candidate costs no allocation.
    std::vector<std::int8_t> RuleResults;
    std::vector<double> TargetPrices;
    RuleMemo EvaluatedRules;

    // Wave k (1..5) is fixed when both its points are.
    bool IsWaveFixed(int k) const {
        return PointState[static_cast<std::size_t>(k - 1)] == PointFixed &&
               PointState[static_cast<std::size_t>(k)] == PointFixed;
    }
    // In an "Up" count odd waves rise; a "Down" count is the mirror image.
    bool WaveRises(int k) const { return (k % 2 == 1) == (Direction == TDirection::Up); }
    // Point k is a top exactly when wave k, which ends there, rises.
    bool IsTopPoint(int k) const { return WaveRises(k); }
};

}  // namespace korvane
