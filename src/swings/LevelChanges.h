#pragma once
// Where neighbouring levels of the swing pyramid differ. The window selection walks down the
// levels one at a time; most steps change nothing between a window's two bars, and a step
// that changes nothing there cannot make a level qualify that the one above did not. Knowing
// the differing points lets a step be judged without looking the window up in the level.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swings/SwingLevel.h"

namespace korvane {

class LevelChanges {
public:
    // What the step from level k down to level k - 1 changes between two bars.
    struct Step {
        std::int32_t Changed = 0;  // points that one of the two levels has and the other not
        std::int32_t Gained = 0;   // level k - 1's points there minus level k's
    };

    LevelChanges() = default;
    // Compares each level with the next finer one. A point counts as the same in both when
    // both have a point on its bar at an index of the same parity (a peak in both or a trough
    // in both), since a point's price follows from its bar and its parity.
    explicit LevelChanges(const std::vector<SwingLevel>& levels);

    // The step from level k (1 <= k < the level count) to level k - 1 for the points on bars
    // firstBar .. lastBar, both included; nothing when lastBar < firstBar.
    Step Between(std::int32_t k, std::int32_t firstBar, std::int32_t lastBar) const;

    // Heap bytes held.
    std::size_t MemoryBytes() const;

private:
    struct Span {
        std::uint32_t First = 0;        // the step's first entry in bars_
        std::uint32_t Count = 0;        // its entries
        std::uint32_t GainedFirst = 0;  // its first entry in gained_
        std::int32_t LowestBar = 0;
        std::int32_t HighestBar = -1;
    };

    std::vector<Span> steps_;  // index k: the step from level k to k - 1; entry 0 unused
    // The bars of the differing points, step by step, ascending within a step.
    std::vector<std::int32_t> bars_;
    // gained_[GainedFirst + i]: of the step's entries before entry i, those of level k - 1 less
    // those of level k (each step holds Count + 1 of these).
    std::vector<std::int32_t> gained_;
};

}  // namespace korvane
