#include "run/WaveStart.h"

#include "data/DateTime.h"
#include "search/WaveSearch.h"
#include "swings/SwingPoints.h"
#include "swings/SwingWindow.h"

namespace korvane {
namespace {

std::string BarTime(const std::vector<TBar>& bars, std::int32_t bar) {
    return FormatDateTime(bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
}

}  // namespace

WaveStartChoice ChooseWaveStart(const SwingPyramid& pyramid, std::int32_t askedBar, std::int32_t lastBar,
                                int M) {
    WaveStartChoice choice;
    choice.AskedBar = askedBar;
    choice.UsedBar = askedBar;
    const int longest = WaveSearch::LongestOpenEndWindow(M);
    // Whether the window the top-level search takes first, from the coarsest level that holds
    // the bar, is too long for any of its branches. A stretch with too few points for a count
    // is no reason to move: nothing has happened since the start.
    const auto tooLong = [&](std::int32_t bar) {
        TZZ window;
        return SelectSwingWindow(pyramid, 2, bar, lastBar, window, 0, 0, pyramid.LevelCount() - 1, true) &&
               window.Length > longest;
    };
    const bool onPoint = IsSwingPoint(pyramid, askedBar);
    if (onPoint && !tooLong(askedBar)) return choice;

    choice.UsedBar = -1;
    if (pyramid.LevelCount() == 0) return choice;
    const SwingLevel& finest = pyramid.Level(0);
    const std::int32_t after = FindSwingIndex(pyramid, askedBar, 0, true);
    const std::int32_t before = FindSwingIndex(pyramid, askedBar, 0, false);
    if (!onPoint && (after < 0 || before < 0)) {
        if (after >= 0) choice.FirstPossibleBar = finest.Bar(after);
        return choice;
    }
    // Outwards from the asked bar over every point, the nearer side first.
    std::int32_t later = NearestSwingBar(pyramid, askedBar, true);
    std::int32_t earlier = NearestSwingBar(pyramid, std::int64_t{askedBar} - 1, false);
    while (earlier >= 0 || later >= 0) {
        const bool takeEarlier = later < 0 || (earlier >= 0 && askedBar - earlier <= later - askedBar);
        const std::int32_t bar = takeEarlier ? earlier : later;
        if (takeEarlier) {
            earlier = NearestSwingBar(pyramid, std::int64_t{earlier} - 1, false);
        } else {
            later = NearestSwingBar(pyramid, std::int64_t{later} + 1, true);
        }
        if (!tooLong(bar)) {
            choice.UsedBar = bar;
            return choice;
        }
    }
    // Every point is too long a way from the end: search from the nearest one all the same.
    if (onPoint) {
        choice.UsedBar = askedBar;
    } else {
        const std::int32_t previous = finest.Bar(before);
        const std::int32_t next = finest.Bar(after);
        choice.UsedBar = next - askedBar < askedBar - previous ? next : previous;
    }
    return choice;
}

std::string WaveStartNote(const WaveStartChoice& choice, const std::vector<TBar>& bars) {
    if (choice.Moved()) {
        return "Начало перенесено с " + BarTime(bars, choice.AskedBar) + " на точку разворота " +
               BarTime(bars, choice.UsedBar);
    }
    if (!choice.Refused()) return "";
    const std::string none =
        "Волна не может начаться " + BarTime(bars, choice.AskedBar) + ": нет точки разворота";
    if (choice.FirstPossibleBar < 0) return none + " и после";
    return none + "; первая возможная: " + BarTime(bars, choice.FirstPossibleBar);
}

}  // namespace korvane
