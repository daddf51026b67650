/*
 * Walks the levels from FromLevel down to 0 and copies into ZZ the first stretch between two bars
 * that has enough points and meets the optional end conditions.
 */
#pragma once
// Window selection done the plain way, by binary search over levels written out in full. Kept
// as the reference that the selection over the compact levels is checked against.

#include <cstdint>
#include <vector>

#include "swings/SwingWindow.h"

namespace korvane {

inline std::int32_t LiteralFindSwingIndex(const std::vector<std::int32_t>& I, std::int32_t Bar,
                                          bool FirstAtOrAfter) {
    const auto c = static_cast<std::int32_t>(I.size());
    std::int32_t lo = 0;
    std::int32_t hi = c - 1;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        if (Bar < I[mid]) {
            hi = mid - 1;
        } else if (Bar > I[mid]) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    if (FirstAtOrAfter) return lo <= c - 1 ? lo : -1;
    return hi >= 0 ? hi : -1;
}

inline bool LiteralSelectSwingWindow(const std::vector<TZigZagArr>& levels, std::int32_t MinPoints,
                                     std::int32_t StartBar, std::int32_t EndBar, TZZ& ZZ, double StartValue,
                                     double EndValue, std::int32_t FromLevel, bool ExactStart) {
    for (std::int32_t k = FromLevel; k >= 0; --k) {
        const std::vector<std::int32_t>& I = levels[k].iZigZag;
        const std::vector<double>& V = levels[k].vZigZag;
        const auto c = static_cast<std::int32_t>(I.size());
        // Each level tried needs at least one point, as its first and last are read unchecked.
        const std::int32_t s = I[0] < StartBar ? LiteralFindSwingIndex(I, StartBar, true) : 0;
        const std::int32_t e = I[c - 1] > EndBar ? LiteralFindSwingIndex(I, EndBar, false) : c - 1;
        // Bars 5 to 7 on {0, 4, 8} give s = 2 and e = 1, so f is 0.
        const std::int32_t f = s != -1 && e != -1 && e >= s ? e - s + 1 : 0;
        if (f < MinPoints) continue;
        // A price of 0 sets no condition.
        if (StartValue != 0 && (f == 0 || V[s] != StartValue)) continue;
        if (EndValue != 0 && (f == 0 || V[s + f - 1] != EndValue)) continue;
        if (ExactStart && (f == 0 || I[s] != StartBar)) continue;
        // With f = 0, s may be -1, so the empty copy starts at 0.
        const std::int32_t from = f > 0 ? s : 0;
        ZZ.Length = f;
        ZZ.VWave.assign(V.begin() + from, V.begin() + from + f);
        ZZ.IWave.assign(I.begin() + from, I.begin() + from + f);
        ZZ.n = k;
        return true;
    }
    // ZZ is left unchanged here.
    return false;
}

}  // namespace korvane
