#pragma once
// The vocabulary of a count label (the Formula of a candidate, such as "1<-2-3>" or
// "1-2-3-4-5"): which waves it covers, which of its ends are open, and the states of its points.

#include <array>
#include <cstdint>
#include <string_view>

#include "rules/RuleLibrary.h"

namespace korvane {

// Point states 0..5 of a count label: every point absent; the digit d before the first "<"
// fixed and d-1 open; the digit e before the first ">" open; the points between fixed.
// Throws ConversionError for a label that names no point 0..5 where a digit is needed.
std::array<std::int32_t, 6> PointStatesOf(std::string_view formula);

// The first and the last wave a count label covers: its first and its last digit.
int FirstWaveOf(std::string_view formula);
int LastWaveOf(std::string_view formula);

// Whether wave k of the label began before the stretch ("k<") or still runs at its end ("k>").
bool WaveStartsOpen(std::string_view formula, int k);
bool WaveRuns(std::string_view formula, int k);

// The last point of a pattern's count: 5 for five waves, 3 otherwise.
inline int LastPointOf(const TPatternDescription& pattern) {
    return pattern.NumWave == 5 ? 5 : 3;
}

}  // namespace korvane
