/*
 * Reduces a primary count to a plain record, compares two such records over the price bars, and
 * words the outcome in English or Russian. RecordOf copies what is needed out of the count, so a
 * later comparison does not touch the older analysis's nodes. CompareCounts first classes the
 * change from the two records alone, then walks the bars for breaks and targets of the older one.
 * ComposeText joins the result into one line, taking its words from a table per language. The text
 * functions need the same `after` that CompareCounts was given, because the wording of a change
 * reads its label from there.
 */
#include "results/CountComparison.h"

#include <algorithm>

#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "results/CountSummary.h"
#include "results/WaveLabel.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

// The fixed points of a record: what a running wave leaves in place as it goes on.
std::vector<CountPoint> FixedPointsOf(const CountRecord& record) {
    // Keeps the record's order, since ChangeOf compares two such lists element by element: number,
    // time and exact price.
    std::vector<CountPoint> fixed;
    std::copy_if(record.Points.begin(), record.Points.end(), std::back_inserter(fixed),
                 [](const CountPoint& point) { return point.Fixed; });
    return fixed;
}

// The running wave's open end: the point numbered as the wave.
const CountPoint* RunningEndOf(const CountRecord& record) {
    // Wave 3 ends at point 3, so while RunningWave is 3 an open point 3 is its end. The returned
    // pointer goes into `record.Points` and lasts no longer than the record.
    const auto end = std::find_if(record.Points.begin(), record.Points.end(), [&](const CountPoint& point) {
        return !point.Fixed && point.Number == record.RunningWave;
    });
    return end == record.Points.end() ? nullptr : &*end;
}

// Tests from coarse to fine: presence, pattern and label, fixed points, then the running end.
// Prices are compared exactly, so a fixed point whose price differs in the last digit already
// makes it another count.
CountChange ChangeOf(const std::optional<CountRecord>& before, const std::optional<CountRecord>& after) {
    if (!before || !after)
        return before.has_value() == after.has_value() ? CountChange::Same : CountChange::Another;
    if (before->Pattern != after->Pattern || before->Label != after->Label) return CountChange::Another;
    if (FixedPointsOf(*before) != FixedPointsOf(*after)) return CountChange::Another;
    // An open start is where the analysed bars begin: a file that drops its oldest bars moves it.
    const CountPoint* was = RunningEndOf(*before);
    const CountPoint* is = RunningEndOf(*after);
    // With neither end there is nothing left to tell the records apart; an end on one side alone
    // means another count.
    if (!was || !is) return was == is ? CountChange::Same : CountChange::Another;
    // The end's time decides, not its price. An end that goes from 10:00 to 12:00 extends the
    // wave, one that falls back to 09:00 makes another count, and a new price at 10:00 is still
    // the same.
    if (is->Time == was->Time) return CountChange::Same;
    return is->Time > was->Time ? CountChange::WaveExtended : CountChange::Another;
}

}  // namespace

// `primary.Count` and its Ptr must not be null. The take-over ranks stay empty here, because they
// need the list of alternates that the other overload has; PriceDigits is set by neither.
CountRecord RecordOf(const RankedCount& primary, const std::vector<TBar>& bars, bool ranked) {
    const TWaves_5& w = *primary.Count->Ptr;
    CountRecord record;
    record.Bars = bars.size();
    if (!bars.empty()) {
        record.LastBarTime = bars.back().DateTime;
        record.LastClose = bars.back().Close;
    }
    record.Pattern = primary.Count->Text;
    record.Label = w.Formula;
    record.RunningWave = RunningWave(w);
    if (record.RunningWave != 0 && w.WaveArr)
        record.RunningWaveLabel = WaveLabel(*w.WaveArr, record.RunningWave);
    const std::array<std::int32_t, 6> states = PointStatesOf(w.Formula);
    for (std::size_t k = 0; k < states.size(); ++k) {
        if (states[k] == PointAbsent) continue;
        // A negative bar wraps to a huge index in this cast, so the one size test below covers it
        // as well as a bar past the end. Such a point keeps its price but gets time 0.
        const auto bar = static_cast<std::size_t>(w.IWave[k]);
        record.Points.push_back({static_cast<int>(k), bar < bars.size() ? bars[bar].DateTime : 0, w.VWave[k],
                                 states[k] == PointFixed});
    }
    if (ranked) record.Confidence = w.Confidence;
    // Without Breaks both levels stay empty, and CompareCounts then looks for no break of this
    // record.
    if (primary.Breaks) {
        record.Below = primary.Breaks->Below;
        record.Above = primary.Breaks->Above;
    }
    for (const std::string& target : w.Targets) record.Targets.push_back(ParseDouble(target));
    return record;
}

CountRecord RecordOf(const PrimaryAndAlternates& chosen, const std::vector<TBar>& bars, bool ranked) {
    CountRecord record = RecordOf(*chosen.Primary, bars, ranked);
    // The count holds an index into Alternates, which must be within it; the record keeps that
    // alternate's Rank. An empty index becomes 0, worded later as no alternate surviving.
    const auto rankOf = [&chosen](const std::optional<std::size_t>& index) {
        return index ? chosen.Alternates[*index].Rank : 0;
    };
    // Without a level the field stays empty, as 0 would claim that no alternate survives a break
    // that cannot happen.
    if (record.Below) record.TakesOverBelow = rankOf(chosen.TakesOverBelow);
    if (record.Above) record.TakesOverAbove = rankOf(chosen.TakesOverAbove);
    return record;
}

// Expects `bars` in time order: the first bar found past a level gives the event its time, and the
// old extremes must be complete before the first new bar is tested against the targets.
CountComparison CompareCounts(const std::optional<CountRecord>& before,
                              const std::optional<CountRecord>& after, std::span<const TBar> bars) {
    CountComparison comparison;
    comparison.Change = ChangeOf(before, after);
    // Without an older count there are no levels or targets to check, so the change is the whole
    // answer.
    if (!before) return comparison;
    // Where the running wave (else the last wave) started: the targets lie on its way.
    const CountPoint* start = nullptr;
    // The loop runs to its end on purpose of the second case: while wave 3 runs point 2 is taken,
    // and without a running wave each point replaces the one before, leaving the last. If nothing
    // matches, `start` stays null.
    for (const CountPoint& point : before->Points) {
        if (before->RunningWave != 0 ? point.Number == before->RunningWave - 1 : true) start = &point;
    }
    std::optional<double> oldHigh;  // from that start to the older count's last bar
    std::optional<double> oldLow;
    std::vector<CountEvent> breaks;
    std::vector<CountEvent> targets;
    std::vector<bool> told(before->Targets.size(), false);
    bool brokeBelow = false;
    bool brokeAbove = false;
    for (const TBar& bar : bars) {
        // Bars are split by time, not by index, so `bars` may begin at another bar than the older
        // series did. Those up to the older last bar feed the old extremes and raise no events.
        if (bar.DateTime <= before->LastBarTime) {
            if (start != nullptr && bar.DateTime >= start->Time) {
                oldHigh = std::max(oldHigh.value_or(bar.High), bar.High);
                oldLow = std::min(oldLow.value_or(bar.Low), bar.Low);
            }
            continue;
        }
        // A Low equal to the level does not break it, and the flag keeps the first bar that does.
        // With Below at 1.2000, Lows of 1.2000, 1.1990 and 1.1950 give one event, at the second
        // bar.
        if (before->Below && !brokeBelow && bar.Low < *before->Below) {
            brokeBelow = true;
            comparison.BrokenBelow = before->Below;
            breaks.push_back(
                {CountEvent::Kind::Broke, *before->Below, true, bar.DateTime, before->TakesOverBelow});
        }
        if (before->Above && !brokeAbove && bar.High > *before->Above) {
            brokeAbove = true;
            comparison.BrokenAbove = before->Above;
            breaks.push_back(
                {CountEvent::Kind::Broke, *before->Above, false, bar.DateTime, before->TakesOverAbove});
        }
        for (std::size_t i = 0; i < before->Targets.size(); ++i) {
            const double target = before->Targets[i];
            // Without a start the older last close sets the direction; the old extremes are then
            // empty, so no target counts as passed.
            const double from = start != nullptr ? start->Price : before->LastClose;
            const bool rising = target >= from;
            // From a start at 1.1000 a target of 1.2000 lies above. An old High of 1.2050 has
            // passed it, so it is not reported; after an old High of 1.1900, a new High of exactly
            // 1.2000 reports it. Targets below the start use the Lows in the same way.
            const bool passed = rising ? oldHigh && *oldHigh >= target : oldLow && *oldLow <= target;
            if (told[i] || passed) continue;
            if (rising ? bar.High >= target : bar.Low <= target) {
                told[i] = true;
                targets.push_back(
                    {CountEvent::Kind::TargetReached, target, false, bar.DateTime, std::nullopt});
            }
        }
    }
    // The targets in the record's order where one bar reached several.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const CountEvent& a, const CountEvent& b) { return a.Bar < b.Bar; });
    // Unlike Events, which follows the bars, this list follows the order of the record's targets.
    for (const double target : before->Targets) {
        for (const CountEvent& event : targets) {
            if (event.Level == target) comparison.TargetsReached.push_back(target);
        }
    }
    // The breaks need no sorting, as they were added while the bars ran forward.
    comparison.Events = std::move(breaks);
    comparison.Events.insert(comparison.Events.end(), targets.begin(), targets.end());
    return comparison;
}

namespace {

// The words of one language for ComposeText.
struct ComparisonWords {
    const char* Same;
    const char* ExtendedBefore;  // + the wave's label
    const char* ExtendedAfter;
    const char* NewPrimary;
    const char* NoCount;
    const char* Broken;  // + "below"/"above" and the level
    const char* BelowWord;
    const char* AboveWord;
    const char* BarWord;          // "(bar 2021.01.27 02:00)"
    const char* TakesOverBefore;  // + the rank
    const char* TakesOverAfter;
    const char* NoneSurvives;
    const char* TargetBefore;  // + the level
    const char* TargetAfter;
};

// Both tables are filled by position, so a field added or moved must change in each; two swapped
// strings would still compile. The spaces inside the strings are what separates the joined parts.
constexpr ComparisonWords English{"same count", "same count, wave ", " extended",   "new primary ",
                                  "no count",   "count broken: ",    "below ",      "above ",
                                  "bar ",       "alternate ",        " takes over", "no alternate survives",
                                  "target ",    " reached"};
// Phrases for the change begin with a capital because they may open the line. TakesOverAfter is
// empty, as the Russian phrase ends with the rank.
constexpr ComparisonWords Russian{"Тот же счёт",
                                  "Тот же счёт, волна ",
                                  " продолжилась",
                                  "Новый основной счёт: ",
                                  "Счёта нет",
                                  "счёт сломан: ",
                                  "ниже ",
                                  "выше ",
                                  "бар ",
                                  "вступает альтернатива ",
                                  "",
                                  "ни одна альтернатива не устоит",
                                  "цель ",
                                  " достигнута"};

// The first letter in lower case, for a clause that follows a break (ASCII and Cyrillic capitals).
std::string LowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    } else if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xD0) {
        // In UTF-8 the capitals А..П and their small letters share the lead byte D0, 0x20 apart,
        // while р..я sit under D1. So "Н" (D0 9D) becomes D0 BD and "Т" (D0 A2) becomes D1 82. Ё
        // (D0 81) is outside both ranges and stays as it is.
        const auto second = static_cast<unsigned char>(text[1]);
        if (second >= 0x90 && second <= 0x9F) {
            text[1] = static_cast<char>(second + 0x20);  // А..П to а..п
        } else if (second >= 0xA0 && second <= 0xAF) {
            text[0] = static_cast<char>(0xD1);  // Р..Я to р..я
            text[1] = static_cast<char>(second - 0x20);
        }
    }
    return text;
}

std::string ComposeText(const ComparisonWords& words, const CountComparison& comparison,
                        const std::optional<CountRecord>& after, std::optional<int> digits) {
    const auto price = [digits](double level) {
        return digits ? FormatPrice(level, *digits) : FormatGeneral(level);
    };
    const auto barText = [&words](TDateTime time) {
        return std::string(" (") + words.BarWord + FormatDateTime(time, "yyyy.mm.dd hh:nn") + ")";
    };
    std::string change;
    switch (comparison.Change) {
        case CountChange::Same:
            change = words.Same;
            break;
        case CountChange::WaveExtended:
            // Reads `after` without a test: ChangeOf gives WaveExtended only when both records are
            // there.
            change = words.ExtendedBefore + after->RunningWaveLabel + words.ExtendedAfter;
            break;
        case CountChange::Another:
            change =
                after ? words.NewPrimary + after->Pattern + " " + after->Label : std::string(words.NoCount);
            break;
    }
    std::string text;
    // Events is walked twice, since the wording of the change goes between the breaks and the
    // targets.
    for (const CountEvent& event : comparison.Events) {
        if (event.What != CountEvent::Kind::Broke) continue;
        if (!text.empty()) text += "; ";
        text += words.Broken + std::string(event.Below ? words.BelowWord : words.AboveWord) +
                price(event.Level) + barText(event.Bar);
        // Three cases: empty adds nothing, 0 says that no alternate survives, and 2 names
        // alternate 2.
        if (event.TakesOver) {
            text += "; " + (*event.TakesOver > 0 ? words.TakesOverBefore + std::to_string(*event.TakesOver) +
                                                       words.TakesOverAfter
                                                 : std::string(words.NoneSurvives));
        }
    }
    // After a break the change is a later clause and loses its capital; alone it opens the line
    // and keeps it.
    text = text.empty() ? change : text + "; " + LowerFirst(change);
    for (const CountEvent& event : comparison.Events) {
        if (event.What == CountEvent::Kind::TargetReached)
            text += "; " + (words.TargetBefore + price(event.Level)) + words.TargetAfter + barText(event.Bar);
    }
    return text;
}

}  // namespace

std::string ComparisonText(const CountComparison& comparison, const std::optional<CountRecord>& after,
                           std::optional<int> digits) {
    return ComposeText(English, comparison, after, digits);
}

std::string ComparisonTextRu(const CountComparison& comparison, const std::optional<CountRecord>& after,
                             std::optional<int> digits) {
    return ComposeText(Russian, comparison, after, digits);
}

}  // namespace korvane
