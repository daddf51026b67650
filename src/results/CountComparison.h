#pragma once
// A primary count as the history and the watchlist keep it, and what changed between two of
// them: the same count, the same count with its running wave gone further, or another; and
// whether the bars that came since reached a target of the older one or broke it.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/DateTime.h"
#include "data/PriceHistory.h"
#include "results/PrimaryCount.h"

namespace korvane {

// One point of a count: its number 0..5, the time of its bar and its price.
struct CountPoint {
    int Number = 0;
    TDateTime Time = 0;
    double Price = 0;
    bool Fixed = true;  // a confirmed swing; an open point (a running wave's end) may still move

    bool operator==(const CountPoint&) const = default;
};

// The primary count of one analysis of a price file, with where the series stood then.
struct CountRecord {
    TDateTime LastBarTime = 0;  // the series' last bar
    double LastClose = 0;
    std::size_t Bars = 0;  // bars in the series
    std::string Pattern;
    std::string Label;               // the count's Formula, such as "1-2-3>"
    int RunningWave = 0;             // 0 when every wave has ended
    std::string RunningWaveLabel;    // its label as the result tree names it ("3", "C")
    std::vector<CountPoint> Points;  // the points of the label, in order
    std::optional<double> Confidence;
    std::optional<double> Below;  // a Low below it breaks the count
    std::optional<double> Above;  // a High above it breaks the count
    std::vector<double> Targets;

    bool operator==(const CountRecord&) const = default;
};

// The record of `primary` on `bars`, the analysed series; the confidence only with `ranked`.
CountRecord RecordOf(const RankedCount& primary, const std::vector<TBar>& bars, bool ranked);

enum class CountChange {
    Same,          // pattern, label, fixed points and the running wave's end as before
    WaveExtended,  // the same fixed points; the running wave's open end went to a later bar
    Another,       // another count, or a count where there was none, or none where there was one
};

struct CountComparison {
    CountChange Change = CountChange::Same;
    std::vector<double> TargetsReached;  // the older count's targets the new bars reached
    std::optional<double> BrokenBelow;   // its level below that a new Low went beneath
    std::optional<double> BrokenAbove;   // its level above that a new High went beyond

    // Whether a trader would want to hear of it: another count, a target, a broken count.
    bool Notable() const {
        return Change == CountChange::Another || !TargetsReached.empty() || BrokenBelow || BrokenAbove;
    }
};

// Compares the primary count `after` with `before`, either absent when that analysis found no
// count. The targets and levels of `before` are checked against the bars of `bars` later than
// its last bar; a target above its last close is reached by a High at or above it, one below by
// a Low at or below it.
CountComparison CompareCounts(const std::optional<CountRecord>& before,
                              const std::optional<CountRecord>& after, std::span<const TBar> bars);

// "same count", "same count, wave 3 extended" or "new primary Impulse 1-2-3>" (or "no count"),
// then "; target 1.2345 reached" for each target and "; broke below 1.2" / "; broke above 1.3".
std::string ComparisonText(const CountComparison& comparison, const std::optional<CountRecord>& after);

// The same for the window: "Тот же счёт", "Тот же счёт, волна 3 продолжилась", "Новый основной
// счёт: Impulse 1-2-3>" (or "Счёта нет"), "; цель 1.2345 достигнута", "; отмена ниже 1.2".
std::string ComparisonTextRu(const CountComparison& comparison, const std::optional<CountRecord>& after);

}  // namespace korvane
