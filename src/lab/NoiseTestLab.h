#pragma once
// The noise test on the lab's own series: the random walks of the quality lab, which hold no
// structure, and the textbook impulse, which holds one, each analysed as the lab analyses it
// (from a wave start and open at both ends).

#include <string>
#include <vector>

#include "rules/RuleLibrary.h"
#include "run/NoiseTest.h"

namespace korvane {

struct NoiseLabRow {
    std::string Series;  // "WALK7.csv" or "TEXTBOOK.csv"
    bool WaveStart = false;
    NoiseTestResult Test;
};

// The textbook impulse from its first bar as a wave start and whole, then random walks 1 to
// `walks` of `walkBars` bars (RandomWalkBars) from the lowest bar of their first half as a wave
// start and whole, as the quality lab analyses them (the whole series searched, with the range
// from the start bar for a wave start); each noise test with `settings` and the default point
// limit. Throws std::runtime_error when an analysis fails.
std::vector<NoiseLabRow> MeasureNoiseTestLab(const RuleLibrary& library, const NoiseTestSettings& settings,
                                             int walks, int walkBars);

}  // namespace korvane
