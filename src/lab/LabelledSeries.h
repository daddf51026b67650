#pragma once
// Price series drawn from known wave structures, each with the count that drew it: the ground
// truth that the quality lab measures the analysis against. Everything is fixed by a seed and
// comes out the same on every platform.

#include <cstdint>
#include <string>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

// A wave of a drawn series and its true count: the pattern, its points (start first) and the
// true counts of its waves. A wave drawn as one straight leg has no pattern and no waves.
struct TrueWave {
    std::string Pattern;
    std::vector<std::int32_t> Bars;  // points 0..n, bar numbers in the series
    std::vector<double> Prices;      // the same points' prices
    std::vector<TrueWave> Waves;     // n entries, or none

    int NumWave() const { return static_cast<int>(Bars.size()) - 1; }
};

// What the bars do before and after the structure.
enum class SeriesContext : std::uint8_t {
    Nothing,   // the series ends with the structure, or starts one bar before it
    Trend,     // before: a move into the structure's start; after: a move back of part of its last wave
    Sideways,  // a stretch of small swings that never passes the structure's first or last point
};

const char* ContextName(SeriesContext context);

struct LabelledSeries {
    std::uint32_t Seed = 0;
    PriceHistory History;  // daily bars, prices with 2 decimals
    TrueWave Structure;
    int Depth = 1;  // degrees of the structure: 1 = its own waves are straight legs
    SeriesContext Before = SeriesContext::Nothing;
    SeriesContext After = SeriesContext::Nothing;
};

// The patterns the generator draws, as the shipped rule library names them.
const std::vector<std::string>& GeneratedPatterns();

// The series of `seed`: its pattern is GeneratedPatterns()[seed % 15], rising when
// (seed / 15) is even; depth (1 to 3), proportions, durations, subwave patterns, noise and
// context are drawn from the seed. Proportions span the guideline ranges within the rules
// every count must obey. Every wave of the structure, at every degree, starts and ends at its
// extremes (AnyWaveLeavesItsSpan is false); the structure as a whole need not (a running flat,
// a triangle).
LabelledSeries GenerateLabelledSeries(std::uint32_t seed);

// A rising impulse two degrees deep at the centre of every guideline range, without noise,
// after a move into its start: the yardstick for the scores of other series.
LabelledSeries TextbookImpulse();

// `length` daily bars of a random walk: each close a step of -5 to +5 from the one before,
// with small wicks.
std::vector<TBar> RandomWalkBars(std::uint32_t seed, int length);

// A series without structure, for the confidence to learn that none of its counts is true:
// `length` daily bars whose closes move by steps of mean size `meanMove` in either direction,
// with wicks, prices in cents. Plain: every step drawn alike. Clustered: the size of the steps
// follows a volatility that persists and returns to its mean (calm and wild stretches, as
// markets have), with the same mean size overall.
enum class Structureless : std::uint8_t { Plain, Clustered };
std::vector<TBar> StructurelessBars(std::uint32_t seed, int length, double meanMove, Structureless kind);

// Whether a wave of `wave` or any wave below it leaves its span on `bars`: a bar after its
// start bar, up to its end bar, with a High or Low beyond its start or end price.
bool AnyWaveLeavesItsSpan(const TrueWave& wave, const std::vector<TBar>& bars);

}  // namespace korvane
