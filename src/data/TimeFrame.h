#pragma once
// The terminal's time frames: their names, the spacing of their bars, the frame of a bar series
// told from that spacing, and the symbol in the name of a terminal export.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

inline constexpr std::int64_t MinutesPerDay = 24 * 60;
// Months differ in length, so every spacing of 28 to 31 days counts as this one.
inline constexpr std::int64_t MonthMinutes = 30 * MinutesPerDay;

// One of the terminal's time frames.
struct TimeFrame {
    std::string_view Name;     // "M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1" or "MN1"
    std::int64_t Minutes = 0;  // between two of its bars; MonthMinutes for MN1

    bool operator==(const TimeFrame&) const = default;
};

// The terminal's frames, shortest first.
std::span<const TimeFrame> TerminalTimeFrames();

// The frames' names, shortest first: what a command line takes.
std::vector<std::string> TimeFrameNames();

// The frame of that name, or nothing for a name that is none of them.
std::optional<TimeFrame> FindTimeFrame(std::string_view name);

// The frame whose bar spacing occurs most often between neighbouring bars. Gaps such as
// weekends or missing bars are outvoted; a tie goes to the shorter spacing. Nothing when there
// are fewer than two bars, the most frequent spacing is none of the frames', or more than a tenth
// of the spacings are shorter than it (a file that mixes frames, such as M5 bars among H1 ones).
std::optional<TimeFrame> InferFrame(const std::vector<TBar>& bars);

// InferFrame's name, or empty.
std::string InferTimeFrame(const std::vector<TBar>& bars);

// The symbol of a terminal export's file name, which is the symbol followed by the frame's
// minutes ("EURUSD60.csv", "EURUSD1440"): the name without its folder, its extension and its
// trailing digits.
std::string ExportSymbol(std::string_view fileName);

}  // namespace korvane
