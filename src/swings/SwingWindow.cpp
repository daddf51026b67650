#include "swings/SwingWindow.h"

#include <algorithm>

namespace korvane {

std::int32_t FindSwingIndex(const SwingPyramid& pyramid, std::int32_t Bar, std::int32_t LevelIndex,
                            bool FirstAtOrAfter) {
    const std::vector<std::int32_t>& bars = pyramid.Level(LevelIndex).iZigZag;
    const auto count = static_cast<std::int32_t>(bars.size());
    std::int32_t lo = 0;
    std::int32_t hi = count - 1;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        if (Bar < bars[mid]) {
            hi = mid - 1;
        } else if (Bar > bars[mid]) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    if (FirstAtOrAfter) return lo <= count - 1 ? lo : -1;
    return hi >= 0 ? hi : -1;
}

bool SelectSwingWindow(const SwingPyramid& pyramid, std::int32_t MinPoints, std::int32_t StartBar,
                       std::int32_t EndBar, TZZ& ZZ, double StartValue, double EndValue,
                       std::int32_t FromLevel, bool ExactStart) {
    for (std::int32_t k = FromLevel; k >= 0; --k) {
        const TZigZagArr& level = pyramid.Level(k);
        const std::vector<std::int32_t>& I = level.iZigZag;
        const std::vector<double>& V = level.vZigZag;
        const auto c = static_cast<std::int32_t>(I.size());

        const std::int32_t s = I[0] < StartBar ? FindSwingIndex(pyramid, StartBar, k, true) : 0;
        const std::int32_t e = I[c - 1] > EndBar ? FindSwingIndex(pyramid, EndBar, k, false) : c - 1;
        // With no point between the two bars the count would come out negative when EndBar
        // lies before StartBar; an empty window has none.
        const std::int32_t f = s != -1 && e != -1 ? std::max(e - s + 1, 0) : 0;

        if (f < MinPoints) continue;
        // The price and start tests look at the window's own first and last points, so an
        // empty window fails each one that applies.
        if (StartValue != 0 && (f == 0 || V[s] != StartValue)) continue;
        if (EndValue != 0 && (f == 0 || V[s + f - 1] != EndValue)) continue;
        if (ExactStart && (f == 0 || I[s] != StartBar)) continue;

        const std::int32_t from = f > 0 ? s : 0;  // s may be -1 for an empty window
        ZZ.Length = f;
        ZZ.VWave.assign(V.begin() + from, V.begin() + from + f);
        ZZ.IWave.assign(I.begin() + from, I.begin() + from + f);
        ZZ.n = k;
        return true;
    }
    return false;
}

}  // namespace korvane
