#pragma once
// The higher time frames of one symbol: bars of a finer frame gathered into the bars the
// terminal would show on a higher one, and the set of frames a trader reads together.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/PriceHistory.h"
#include "data/TimeFrame.h"

namespace korvane {

// A derived frame must leave at least this many bars to be worth counting.
inline constexpr std::size_t MinFrameBars = 100;

// The day a week's bar begins on. Terminals differ: those whose servers trade on Sunday
// evening open the week on Sunday.
enum class WeekStart { Sunday, Monday };

// Sunday when a bar of the first seven days of `bars` (counted from the first bar's day) falls
// on a Sunday, else Monday.
WeekStart FirstWeekStart(const std::vector<TBar>& bars);

// The opening time of the bar of `frame` that holds `time`, by the terminal's boundaries:
// frames up to H4 at whole multiples of their minutes from midnight, D1 at midnight of the
// server day, W1 at midnight of the week's first day, MN1 at midnight of the month's first.
TDateTime FrameBarStart(TDateTime time, const TimeFrame& frame, WeekStart weekStart);

// The bars of `frame` made from `bars`, in their order: neighbouring bars with the same
// FrameBarStart form one bar at that time, with the first one's Open, the highest High, the
// lowest Low and the last one's Close. A stretch without bars makes no bar; a bar that goes
// back in time starts a new one.
std::vector<TBar> AggregateBars(const std::vector<TBar>& bars, const TimeFrame& frame, WeekStart weekStart);

// The bar of `source` (bars in time order) where bar `frameBar` of `frame`, a higher frame of
// the same symbol, made its Low (`low`) or its High: the first source bar from the frame bar's
// time and before the next frame bar's whose Low (High) is the frame bar's. Nothing when no
// source bar there reaches it (another file's frame that the source does not cover).
std::optional<std::int32_t> SourceBarOfExtreme(const std::vector<TBar>& source,
                                               const std::vector<TBar>& frame, std::int32_t frameBar,
                                               bool low);

// Whether the bars of `higher` can be made from bars of `lower`: it is longer and a whole
// multiple of it (a month of any frame up to D1).
bool IsWholeMultiple(const TimeFrame& higher, const TimeFrame& lower);

// One frame of a symbol: its bars and where they came from.
struct FrameHistory {
    TimeFrame Frame;
    std::shared_ptr<const PriceHistory> History;
    bool Derived = false;  // made by AggregateBars from the loaded file, not read from a file
};

// The loaded file's frame, then every frame that IsWholeMultiple of it and leaves at least
// MinFrameBars bars, shortest first. A derived history keeps PriceDigits and Format, and its
// SymbolFileName is the file's followed by " " and the frame's name. Only the file's own frame
// when its frame cannot be told (InferFrame).
std::vector<FrameHistory> DeriveFrames(std::shared_ptr<const PriceHistory> history);

// Adds `other`, another export of the symbol of frames.front(), as its frame (told by
// InferFrame), in frame order; it replaces a derived frame of the same name. Throws RangeError
// naming both files when `other` is of another symbol (ExportSymbol), and naming `other` when
// its frame cannot be told or is already read from a file.
void AddFrameFile(std::vector<FrameHistory>& frames, std::shared_ptr<const PriceHistory> other);

}  // namespace korvane
