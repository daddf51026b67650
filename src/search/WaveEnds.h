#pragma once
// Whether each wave of a count ends where its prices turn. A trader ends a rising wave at its
// highest High and a falling one at its lowest Low; a count whose wave 3 ends months after and
// well below the top its own bars made is not believed. Only some patterns end inside their
// span, and the wave then shows which one by its chosen subcount.

#include <cstdint>

#include "scoring/RangeExtremes.h"
#include "search/CandidateTree.h"

namespace korvane {

enum class WaveEnd : std::uint8_t {
    AtExtreme,  // no bar after its start goes beyond its end price
    // Bars go beyond, but its chosen subcount ends inside its span by its nature: a contracting
    // or barrier triangle (its E), a running flat (its C) or a double or triple three.
    Sideways,
    // Bars go beyond, the wave is the last of a five or of a three (a fifth or a C) and its
    // chosen subcount is a five with a point beyond the end: a truncated fifth. Allowed, at a
    // cost in the ranking.
    Truncated,
    Short,  // bars go beyond and nothing allows it
};

// Wave k of `count`, both of whose ends are fixed; `position` is the count's position node of
// wave k, its subcounts ordered with the chosen one first.
WaveEnd JudgeWaveEnd(const TNode& count, const TNode& position, const RangeExtremesTable& extremes);

// How many complete waves of `count` (a candidate node whose position nodes are filled) end
// as `kind`.
int CountWaveEnds(const TNode& count, const RangeExtremesTable& extremes, WaveEnd kind);

}  // namespace korvane
