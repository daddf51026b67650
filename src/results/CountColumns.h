#pragma once
// The result tree's columns beside an item's own text: what tells one count from the next
// without opening it.

#include <array>
#include <string>

#include "data/PriceHistory.h"
#include "scoring/EvaluationState.h"
#include "scoring/Invalidation.h"
#include "scoring/WaveCandidate.h"

namespace korvane {

// The headers of the columns after the first (the item's own text, headed "Счёт").
inline constexpr std::array<const char*, 6> CountColumnHeaders{"Метка",  "Начало", "Конец",
                                                               "Оценка", "Идёт",   "Отмена"};
using CountColumns = std::array<std::string, CountColumnHeaders.size()>;

// The columns of count `w`, found on `history`'s bars: its label (Formula, "2<-3-4>"), the bar
// times ("yyyy.mm.dd hh:nn") of its first and last points ("" off the series), its score with 2
// decimals, the label of its running wave ("" when every wave has ended), and the prices that
// break it ("< A", "> B" or "< A > B", rounded to the series' digits; "" for none). `state` settles
// the invalidation levels.
CountColumns CountColumnTexts(const TWaves_5& w, const PriceHistory& history, EvaluationState& state);

}  // namespace korvane
