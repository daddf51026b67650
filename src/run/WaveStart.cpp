#include "run/WaveStart.h"

#include "data/DateTime.h"
#include "swings/SwingPoints.h"
#include "swings/SwingWindow.h"

namespace korvane {
namespace {

std::string BarTime(const std::vector<TBar>& bars, std::int32_t bar) {
    return FormatDateTime(bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
}

}  // namespace

WaveStartChoice ChooseWaveStart(const SwingPyramid& pyramid, std::int32_t askedBar) {
    WaveStartChoice choice;
    choice.AskedBar = askedBar;
    choice.UsedBar = askedBar;
    if (IsSwingPoint(pyramid, askedBar)) return choice;

    choice.UsedBar = -1;
    if (pyramid.LevelCount() == 0) return choice;
    const SwingLevel& finest = pyramid.Level(0);
    const std::int32_t after = FindSwingIndex(pyramid, askedBar, 0, true);
    const std::int32_t before = FindSwingIndex(pyramid, askedBar, 0, false);
    if (after < 0 || before < 0) {
        if (after >= 0) choice.FirstPossibleBar = finest.Bar(after);
        return choice;
    }
    const std::int32_t previous = finest.Bar(before);
    const std::int32_t next = finest.Bar(after);
    choice.UsedBar = next - askedBar < askedBar - previous ? next : previous;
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
