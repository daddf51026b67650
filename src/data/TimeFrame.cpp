#include "data/TimeFrame.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <map>

namespace korvane {
namespace {

std::int64_t SpacingKey(TDateTime from, TDateTime to) {
    const auto minutes = static_cast<std::int64_t>(std::llround((to - from) * MinutesPerDay));
    if (minutes >= 28 * MinutesPerDay && minutes <= 31 * MinutesPerDay) return MonthMinutes;
    return minutes;
}

constexpr std::array<TimeFrame, 9> TimeFrames{{
    {"M1", 1},
    {"M5", 5},
    {"M15", 15},
    {"M30", 30},
    {"H1", 60},
    {"H4", 240},
    {"D1", MinutesPerDay},
    {"W1", 7 * MinutesPerDay},
    {"MN1", MonthMinutes},
}};

}  // namespace

std::span<const TimeFrame> TerminalTimeFrames() {
    return TimeFrames;
}

std::vector<std::string> TimeFrameNames() {
    std::vector<std::string> names;
    for (const TimeFrame& frame : TimeFrames) names.emplace_back(frame.Name);
    return names;
}

std::optional<TimeFrame> FindTimeFrame(std::string_view name) {
    for (const TimeFrame& frame : TimeFrames) {
        if (frame.Name == name) return frame;
    }
    return std::nullopt;
}

std::optional<TimeFrame> InferFrame(const std::vector<TBar>& bars) {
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
    // A file that mixes frames (M5 bars among H1 ones) is none of them: bars of an export are
    // never closer than its frame, so more than a few closer ones say it is no one export.
    int closer = 0;
    int all = 0;
    for (const auto& [spacing, count] : spacings) {
        all += count;
        if (spacing < mostFrequent) closer += count;
    }
    if (closer * 10 > all) return std::nullopt;
    for (const TimeFrame& frame : TimeFrames) {
        if (frame.Minutes == mostFrequent) return frame;
    }
    return std::nullopt;
}

std::string InferTimeFrame(const std::vector<TBar>& bars) {
    const std::optional<TimeFrame> frame = InferFrame(bars);
    return frame ? std::string(frame->Name) : std::string();
}

std::string ExportSymbol(std::string_view fileName) {
    std::string stem = std::filesystem::path(fileName).stem().string();
    while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.pop_back();
    return stem;
}

}  // namespace korvane
