#pragma once
// The swing pyramid built the plain way: one pass per price step, L = 1, 2, 3, ... Kept as
// the reference that the fast build is checked against (tests) and timed against (bench).

#include <cstdint>
#include <vector>

#include "swings/SwingPyramid.h"

namespace korvane {

struct LiteralSwingPyramidResult {
    std::vector<TZigZagArr> Levels;
    std::vector<std::int64_t> Multiples;  // L of each stored level, as reported
    std::int64_t LastMultiple = 0;        // the L whose pass ended the ladder
};

// Runs the ladder with `pyramid`'s single passes (BuildSwingLevel); stores into the result.
inline LiteralSwingPyramidResult BuildLiteralSwingPyramid(SwingPyramid& pyramid) {
    LiteralSwingPyramidResult result;
    const std::int32_t room = pyramid.Capacity();
    auto store = [&](std::int32_t m, std::int64_t L) {
        const auto& indexes = pyramid.ZigZagIndexes();
        const auto& values = pyramid.ZigZagValues();
        result.Levels.push_back(
            TZigZagArr{{indexes.begin(), indexes.begin() + m}, {values.begin(), values.begin() + m}});
        result.Multiples.push_back(L);
    };

    std::int32_t m = pyramid.BuildSwingLevel(1);
    if (m > 0) store(m, 1);
    for (std::int64_t L = 2;; ++L) {
        m = pyramid.BuildSwingLevel(L);
        if (m > 0) {
            const auto& indexes = pyramid.ZigZagIndexes();
            for (std::int32_t p = 0; p < m; ++p) {
                const bool lastHasNoPoint =
                    result.Levels.empty() ||
                    p >= static_cast<std::int32_t>(result.Levels.back().iZigZag.size());
                if (lastHasNoPoint || indexes[p] != result.Levels.back().iZigZag[p]) {
                    store(m, L);
                    break;
                }
            }
        }
        result.LastMultiple = L;
        if (m <= 2) break;
        if (static_cast<std::int32_t>(result.Levels.size()) == room) break;
    }
    // A level that rose from the first bar opens with that bar's Low.
    const std::vector<TBar>& bars = pyramid.Bars();
    const std::size_t firstLower = SwingPyramid::FirstBarBelowFirstLow(bars);
    for (std::size_t k = 0; k < result.Levels.size(); ++k) {
        TZigZagArr& level = result.Levels[k];
        if (SwingPyramid::RisesFromFirstBar(bars, level.iZigZag.front(),
                                            pyramid.Threshold(result.Multiples[k]), firstLower)) {
            level.iZigZag.insert(level.iZigZag.begin(), 0);
            level.vZigZag.insert(level.vZigZag.begin(), bars.front().Low);
        }
    }
    return result;
}

}  // namespace korvane
