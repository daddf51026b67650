#include "swings/SwingWindow.h"

#include <algorithm>

namespace korvane {

std::int32_t FindSwingIndex(const SwingPyramid& pyramid, std::int32_t Bar, std::int32_t LevelIndex,
                            bool FirstAtOrAfter) {
    const SwingLevel& level = pyramid.Level(LevelIndex);
    // The last point on Bar or before it; bar numbers strictly increase.
    const std::int32_t last = level.CountBelow(std::int64_t{Bar} + 1) - 1;
    if (last >= 0 && level.Bar(last) == Bar) return last;
    if (FirstAtOrAfter) return last + 1 < level.Size() ? last + 1 : -1;
    return last;
}

bool SelectSwingWindow(const SwingPyramid& pyramid, std::int32_t MinPoints, std::int32_t StartBar,
                       std::int32_t EndBar, TZZ& ZZ, double StartValue, double EndValue,
                       std::int32_t FromLevel, bool ExactStart) {
    // The window is every point whose bar lies between StartBar and EndBar, both included: f
    // points from index s on. Only the first level looks the window up; each step down
    // adjusts f by the points in which the levels differ there, and skips a level that does
    // not differ there at all: it fails as the level above it did.
    std::int32_t f = 0;
    for (std::int32_t k = FromLevel; k >= 0; --k) {
        const SwingLevel& level = pyramid.Level(k);
        std::int32_t s = -1;  // looked up when needed
        if (k == FromLevel) {
            s = level.CountBelow(StartBar);
            f = std::max(level.CountBelow(std::int64_t{EndBar} + 1) - s, 0);
        } else {
            const LevelChanges::Step step = pyramid.Changes().Between(k + 1, StartBar, EndBar);
            if (step.Changed == 0) continue;
            f += step.Gained;
        }

        if (f < MinPoints) continue;
        // The price and start tests look at the window's own first and last points, so an
        // empty window fails each one that applies.
        if (f == 0 && (StartValue != 0 || EndValue != 0 || ExactStart)) continue;
        if (f > 0) {
            if (s < 0) s = level.CountBelow(StartBar);
            const std::int32_t firstBar = level.Bar(s);
            if (StartValue != 0 && pyramid.PointPrice(k, s, firstBar) != StartValue) continue;
            if (EndValue != 0 && pyramid.PointPrice(k, s + f - 1, level.Bar(s + f - 1)) != EndValue) continue;
            if (ExactStart && firstBar != StartBar) continue;
        }

        ZZ.Length = f;
        ZZ.IWave.resize(static_cast<std::size_t>(f));
        level.CopyBars(s, f, ZZ.IWave.data());
        ZZ.VWave.resize(static_cast<std::size_t>(f));
        for (std::int32_t p = 0; p < f; ++p) {
            ZZ.VWave[static_cast<std::size_t>(p)] =
                pyramid.PointPrice(k, s + p, ZZ.IWave[static_cast<std::size_t>(p)]);
        }
        ZZ.n = k;
        return true;
    }
    return false;
}

}  // namespace korvane
