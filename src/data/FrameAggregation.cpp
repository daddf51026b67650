/*
 * Gathers the bars of one time frame into bars of longer ones and keeps the list of frames that
 * belong to one symbol. Times become whole minutes first, so that day and week boundaries come
 * from integer arithmetic and bars of one period get equal start times. DeriveFrames fixes one
 * week start for the whole list and fills it through AggregateBars. AddFrameFile extends such a
 * list and needs at least one entry in it, whose symbol it compares.
 */
#include "data/FrameAggregation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "data/Errors.h"

namespace korvane {
namespace {

// Whole minutes since the epoch: bar times are whole minutes, their day numbers are not exact.
std::int64_t MinuteOf(TDateTime time) {
    // Rounds instead of truncating: 10:05 kept as a fraction of a day may lie a hair below its
    // minute, and truncation would make it 10:04.
    return static_cast<std::int64_t>(std::llround(time * MinutesPerDay));
}

// The time `minuteOfDay` minutes after the midnight of `day`, computed as the loader computes
// a bar's time, so that a bar on a boundary and the boundary compare equal.
TDateTime DayAndMinute(std::int64_t day, std::int64_t minuteOfDay) {
    return static_cast<TDateTime>(day) +
           static_cast<TDateTime>(minuteOfDay * 60'000) / static_cast<TDateTime>(MinutesPerDay * 60'000);
}

// Rounds down for negative values too, where C++ rounds towards zero: minute -1 belongs to day -1,
// not to day 0. The divisor must be positive.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

// 0 for Sunday .. 6 for Saturday; day 0, 30 December 1899, was a Saturday.
int WeekdayOf(std::int64_t day) {
    // Day 1 gives 7 - 1 * 7 = 0, a Sunday. FloorDiv keeps early days within 0 to 6, where % would
    // go negative.
    const std::int64_t fromSunday = day + 6;
    return static_cast<int>(fromSunday - FloorDiv(fromSunday, 7) * 7);
}

}  // namespace

WeekStart FirstWeekStart(const std::vector<TBar>& bars) {
    if (bars.empty()) return WeekStart::Monday;
    const std::int64_t firstDay = FloorDiv(MinuteOf(bars.front().DateTime), MinutesPerDay);
    // The scan does not stop after the seventh day, so a Sunday bar of the first week counts even
    // when the bars are out of time order.
    for (const TBar& bar : bars) {
        const std::int64_t day = FloorDiv(MinuteOf(bar.DateTime), MinutesPerDay);
        if (day >= firstDay && day < firstDay + 7 && WeekdayOf(day) == 0) return WeekStart::Sunday;
    }
    return WeekStart::Monday;
}

TDateTime FrameBarStart(TDateTime time, const TimeFrame& frame, WeekStart weekStart) {
    const std::int64_t minute = MinuteOf(time);
    const std::int64_t day = FloorDiv(minute, MinutesPerDay);
    if (frame.Minutes == MonthMinutes) {
        int year = 0, month = 0, dayOfMonth = 0;
        DecodeDate(static_cast<TDateTime>(day), year, month, dayOfMonth);
        return EncodeDateTime(year, month, 1, 0, 0, 0);
    }
    if (frame.Minutes == 7 * MinutesPerDay) {
        // Days since the week began: with a Monday start a Wednesday gives (3 + 6) % 7 = 2 and a
        // Sunday 6; with a Sunday start the weekday itself is the count.
        const int fromWeekStart = (WeekdayOf(day) + (weekStart == WeekStart::Monday ? 6 : 0)) % 7;
        return DayAndMinute(day - fromWeekStart, 0);
    }
    // Every shorter frame divides the day, so its boundaries fall on whole multiples from midnight.
    const std::int64_t minuteOfDay = minute - day * MinutesPerDay;
    // For 10:05 on a 240-minute frame: 605 - 605 % 240 = 480, which is 08:00.
    return DayAndMinute(day, minuteOfDay - minuteOfDay % frame.Minutes);
}

std::vector<TBar> AggregateBars(const std::vector<TBar>& bars, const TimeFrame& frame, WeekStart weekStart) {
    std::vector<TBar> aggregated;
    TDateTime lastTime = 0;
    for (const TBar& bar : bars) {
        const TDateTime start = FrameBarStart(bar.DateTime, frame, weekStart);
        // The time test splits bars even within one period: 10:00, 10:15 and again 10:00 make two
        // hourly bars at 10:00. The empty test comes first, so the initial lastTime is never
        // decisive.
        if (aggregated.empty() || start != aggregated.back().DateTime || bar.DateTime < lastTime) {
            aggregated.push_back({start, bar.Open, bar.High, bar.Low, bar.Close});
        } else {
            TBar& current = aggregated.back();
            current.High = std::max(current.High, bar.High);
            current.Low = std::min(current.Low, bar.Low);
            current.Close = bar.Close;
        }
        lastTime = bar.DateTime;
    }
    return aggregated;
}

std::optional<std::int32_t> SourceBarOfExtreme(const std::vector<TBar>& source,
                                               const std::vector<TBar>& frame, std::int32_t frameBar,
                                               bool low) {
    if (frameBar < 0 || static_cast<std::size_t>(frameBar) >= frame.size()) return std::nullopt;
    const auto index = static_cast<std::size_t>(frameBar);
    const TBar& wanted = frame[index];
    const auto byTime = [](const TBar& bar, TDateTime time) { return bar.DateTime < time; };
    // Binary search, hence the need for time order. The second search starts from this result, and
    // the last frame bar runs to the end of the source.
    auto it = std::lower_bound(source.begin(), source.end(), wanted.DateTime, byTime);
    const auto end = index + 1 < frame.size()
                         ? std::lower_bound(it, source.end(), frame[index + 1].DateTime, byTime)
                         : source.end();
    // Prices are compared exactly, which suits derived frames because AggregateBars copies them
    // unchanged. On a tie the earliest bar wins.
    for (; it != end; ++it)
        if (low ? it->Low == wanted.Low : it->High == wanted.High)
            return static_cast<std::int32_t>(it - source.begin());
    return std::nullopt;
}

bool IsWholeMultiple(const TimeFrame& higher, const TimeFrame& lower) {
    if (higher.Minutes <= lower.Minutes) return false;
    // Months vary in length, so the lower frame must divide a day instead. A week does not (1440 %
    // 10080 is 1440), as weeks straddle month ends.
    if (higher.Minutes == MonthMinutes) return MinutesPerDay % lower.Minutes == 0;
    return higher.Minutes % lower.Minutes == 0;
}

std::vector<FrameHistory> DeriveFrames(std::shared_ptr<const PriceHistory> history) {
    const std::optional<TimeFrame> own = InferFrame(history->Bars);
    // The loaded history is shared, not copied, and stays the first entry even when its frame is
    // unknown.
    std::vector<FrameHistory> frames{{own.value_or(TimeFrame{}), history, false}};
    if (!own) return frames;
    const WeekStart weekStart = FirstWeekStart(history->Bars);
    for (const TimeFrame& frame : TerminalTimeFrames()) {
        if (!IsWholeMultiple(frame, *own)) continue;
        auto derived = std::make_shared<PriceHistory>();
        derived->Bars = AggregateBars(history->Bars, frame, weekStart);
        if (derived->Bars.size() < MinFrameBars) continue;
        derived->PriceDigits = history->PriceDigits;
        derived->Format = history->Format;
        derived->SymbolFileName = history->SymbolFileName + " " + std::string(frame.Name);
        frames.push_back({frame, std::move(derived), true});
    }
    return frames;
}

void AddFrameFile(std::vector<FrameHistory>& frames, std::shared_ptr<const PriceHistory> other) {
    const std::string& base = frames.front().History->SymbolFileName;
    // This and the checks below come before the first change to the list, so a rejected file
    // leaves it as it was.
    if (ExportSymbol(other->SymbolFileName) != ExportSymbol(base)) {
        throw RangeError(other->SymbolFileName + " holds another symbol than " + base + " (" +
                         ExportSymbol(other->SymbolFileName) + ", not " + ExportSymbol(base) + ")");
    }
    const std::optional<TimeFrame> frame = InferFrame(other->Bars);
    if (!frame)
        throw RangeError("the time frame of " + other->SymbolFileName + " cannot be told from its bars");
    const auto same = std::find_if(frames.begin(), frames.end(),
                                   [&](const FrameHistory& known) { return known.Frame == *frame; });
    if (same != frames.end()) {
        if (!same->Derived) {
            throw RangeError(other->SymbolFileName + ": the frame " + std::string(frame->Name) +
                             " is already read from " + same->History->SymbolFileName);
        }
        same->History = std::move(other);
        same->Derived = false;
        return;
    }
    // Inserting before the first longer frame keeps the list ordered. A file shorter than all
    // known frames thus becomes frames.front().
    const auto later = std::find_if(frames.begin(), frames.end(), [&](const FrameHistory& known) {
        return known.Frame.Minutes > frame->Minutes;
    });
    frames.insert(later, {*frame, std::move(other), false});
}

}  // namespace korvane
