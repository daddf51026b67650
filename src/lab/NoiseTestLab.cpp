/*
 * Runs the noise test on the textbook impulse and then on seeded random walks. Each series gives
 * two neighbouring rows, first with the wave start fixed at a chosen bar, then over the whole
 * series without one.
 */
#include "lab/NoiseTestLab.h"

#include <algorithm>

#include "data/DateTime.h"
#include "lab/LabelledSeries.h"

namespace korvane {
namespace {

void Measure(std::vector<NoiseLabRow>& rows, const PriceHistory& history, std::int32_t waveStartBar,
             const RuleLibrary& library, const NoiseTestSettings& settings) {
    for (const bool waveStart : {true, false}) {
        NoiseTestSubject subject;
        // The subject only points to the history, which must therefore outlive the test run.
        subject.History = &history;
        subject.FirstBar = waveStart ? waveStartBar : 0;
        subject.LastBar = static_cast<std::int32_t>(history.Bars.size()) - 1;
        subject.MaxPoints = PointLimit::Default;
        if (waveStart) {
            // As the quality lab asks for it: the range from the start bar to the last, a wave start.
            subject.Settings.UseDateRange = true;
            subject.Settings.RangeStart =
                FormatDateTime(history.Bars[static_cast<std::size_t>(waveStartBar)].DateTime, "yyyymmddhhnn");
            subject.Settings.RangeEnd = FormatDateTime(history.Bars.back().DateTime, "yyyymmddhhnn");
            subject.Settings.RangeStartsWave = true;
        }
        rows.push_back({history.SymbolFileName, waveStart, RunNoiseTest(subject, library, settings)});
    }
}

}  // namespace

std::vector<NoiseLabRow> MeasureNoiseTestLab(const RuleLibrary& library, const NoiseTestSettings& settings,
                                             int walks, int walkBars) {
    std::vector<NoiseLabRow> rows;
    LabelledSeries textbook = TextbookImpulse();
    textbook.History.SymbolFileName = "TEXTBOOK.csv";
    // The impulse follows a lead-in move, so its first point lies after bar 0.
    Measure(rows, textbook.History, textbook.Structure.Bars.front(), library, settings);
    // Seeds count up from 1, so raising the number of walks adds rows and leaves the earlier walks
    // unchanged.
    for (int seed = 1; seed <= walks; ++seed) {
        PriceHistory walk;
        walk.Bars = RandomWalkBars(static_cast<std::uint32_t>(seed), walkBars);
        walk.SymbolFileName = "WALK" + std::to_string(seed) + ".csv";
        // The start is the lowest Low of the first half, the earliest on a tie. With 200 bars it
        // falls in bars 0 to 99, leaving at least 100 bars after it. A walk needs at least one
        // bar.
        const auto half = walk.Bars.begin() + static_cast<std::ptrdiff_t>(walk.Bars.size() / 2);
        const auto lowest = std::min_element(walk.Bars.begin(), half,
                                             [](const TBar& a, const TBar& b) { return a.Low < b.Low; });
        Measure(rows, walk, static_cast<std::int32_t>(lowest - walk.Bars.begin()), library, settings);
    }
    return rows;
}

}  // namespace korvane
