#include "data/TimeFrame.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>

namespace korvane {
namespace {

constexpr std::int64_t MinutesPerDay = 24 * 60;
// Months differ in length, so every spacing of a month counts as this one.
constexpr std::int64_t MonthSpacing = 30 * MinutesPerDay;

std::int64_t SpacingKey(TDateTime from, TDateTime to) {
    const auto minutes = static_cast<std::int64_t>(std::llround((to - from) * MinutesPerDay));
    if (minutes >= 28 * MinutesPerDay && minutes <= 31 * MinutesPerDay) return MonthSpacing;
    return minutes;
}

struct TimeFrame {
    std::int64_t Spacing;  // minutes between two bars
    const char* Name;
};

constexpr std::array<TimeFrame, 9> TimeFrames{{
    {1, "M1"},
    {5, "M5"},
    {15, "M15"},
    {30, "M30"},
    {60, "H1"},
    {240, "H4"},
    {MinutesPerDay, "D1"},
    {7 * MinutesPerDay, "W1"},
    {MonthSpacing, "MN1"},
}};

}  // namespace

std::string InferTimeFrame(const std::vector<TBar>& bars) {
    std::map<std::int64_t, int> spacings;
    for (std::size_t i = 1; i < bars.size(); ++i) {
        const std::int64_t key = SpacingKey(bars[i - 1].DateTime, bars[i].DateTime);
        if (key > 0) ++spacings[key];
    }
    std::int64_t mostFrequent = 0;
    int occurrences = 0;
    for (const auto& [spacing, count] : spacings) {  // ascending: a tie keeps the shorter one
        if (count > occurrences) {
            mostFrequent = spacing;
            occurrences = count;
        }
    }
    for (const TimeFrame& frame : TimeFrames) {
        if (frame.Spacing == mostFrequent) return frame.Name;
    }
    return {};
}

}  // namespace korvane
