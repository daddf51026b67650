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
    // The rank of the alternate that takes over when a Low passes Below (a High passes Above),
    // 0 when no alternate survives it; nothing when not known (a record of an older version).
    std::optional<int> TakesOverBelow;
    std::optional<int> TakesOverAbove;
    std::vector<double> Targets;
    // The price file's decimals, so that the record's prices read as the file writes them;
    // nothing when not known (a record of an older version).
    std::optional<int> PriceDigits;

    bool operator==(const CountRecord&) const = default;
};

// The record of `primary` on `bars`, the analysed series; the confidence only with `ranked`.
CountRecord RecordOf(const RankedCount& primary, const std::vector<TBar>& bars, bool ranked);
// The same of `chosen`'s primary (which must be there), with the alternates that take over.
CountRecord RecordOf(const PrimaryAndAlternates& chosen, const std::vector<TBar>& bars, bool ranked);

enum class CountChange {
    Same,          // pattern, label, fixed points and the running wave's end as before
    WaveExtended,  // the same fixed points; the running wave's open end went to a later bar
    Another,       // another count, or a count where there was none, or none where there was one
};

// Something the new bars did to the older count, at the first bar that did it.
struct CountEvent {
    enum class Kind { Broke, TargetReached };
    Kind What = Kind::TargetReached;
    double Level = 0;
    bool Below = false;  // a break: below Level, else above it
    TDateTime Bar = 0;   // the time of the first new bar that did it
    // A break: the rank of the alternate that takes over, 0 when none survives; nothing when
    // the older record does not say.
    std::optional<int> TakesOver;
};

struct CountComparison {
    CountChange Change = CountChange::Same;
    // What the new bars did: the breaks first (the one thing that matters then), then the targets
    // reached, each group in the order of the bars.
    std::vector<CountEvent> Events;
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
// its last bar. A target lies in the direction of the running wave (above its start: reached by
// a High at or above it; below: by a Low at or below it); a target that the bars of `bars` from
// the running wave's start up to the older count's last bar had already reached is not reached
// again. Without a running wave the last point stands for its start.
CountComparison CompareCounts(const std::optional<CountRecord>& before,
                              const std::optional<CountRecord>& after, std::span<const TBar> bars);

// What changed, in the order of Events, every price rounded to `digits` (the price file's; the
// general form when not known). A broken count leads: "count broken: below 1.2 (bar
// 2021.01.27 02:00); alternate 2 takes over" (or "; no alternate survives"), then "; new primary
// Impulse 1-2-3>" (or "; no count", "; same count"). Otherwise "same count", "same count, wave 3
// extended" or "new primary Impulse 1-2-3>" (or "no count") leads. Each target reached follows
// as "; target 1.2345 reached (bar 2021.01.27 03:00)".
std::string ComparisonText(const CountComparison& comparison, const std::optional<CountRecord>& after,
                           std::optional<int> digits = std::nullopt);

// The same for the window: "счёт сломан: ниже 1.2 (бар 2021.01.27 02:00); вступает альтернатива
// 2" (or "; ни одна альтернатива не устоит"), "; новый основной счёт: Impulse 1-2-3>" ("; счёта
// нет", "; тот же счёт"); else "Тот же счёт", "Тот же счёт, волна 3 продолжилась", "Новый основной
// счёт: Impulse 1-2-3>" (or "Счёта нет"); then "; цель 1.2345 достигнута (бар ...)" for each target.
std::string ComparisonTextRu(const CountComparison& comparison, const std::optional<CountRecord>& after,
                             std::optional<int> digits = std::nullopt);

}  // namespace korvane
