#pragma once
// The result tree's columns beside an item's own text: what tells one count from the next
// without opening it.

#include <array>
#include <string>

#include "data/PriceHistory.h"
#include "results/PrimaryCount.h"
#include "scoring/EvaluationState.h"
#include "scoring/Invalidation.h"
#include "scoring/WaveCandidate.h"

namespace korvane {

// The headers of the columns after the first (the item's own text, headed "Счёт").
inline constexpr std::array<const char*, 7> CountColumnHeaders{"Метка",       "Начало", "Конец", "Оценка",
                                                               "Уверенность", "Идёт",   "Отмена"};
using CountColumns = std::array<std::string, CountColumnHeaders.size()>;

// Where the confidence column stands among the columns, and the score's.
inline constexpr std::size_t ScoreColumn = 3;
inline constexpr std::size_t ConfidenceColumn = 4;

// What a top-level count is to the panel above the tree: its primary count, one of the
// alternates it shows, or neither.
enum class CountRole { Other, Primary, Alternate };

// What `count` is in `chosen`.
CountRole RoleIn(const PrimaryAndAlternates& chosen, const TNode* count);

// The columns of count `w`, found on `history`'s bars: its label (Formula, "2<-3-4>"), the bar
// times ("yyyy.mm.dd hh:nn") of its first and last fixed points (an open point's bar is only the
// range's end, which every open count shares; "" off the series or without a fixed point), its
// score with 2 decimals, its confidence in whole percents ("" when the run gave none) followed by
// " осн." for the primary and " альт." for an alternate, the label of its running wave ("" when
// every wave has ended), and the prices that break it ("< A", "> B" or "< A > B", rounded to the
// series' digits; "" for none). `state` settles the invalidation levels.
CountColumns CountColumnTexts(const TWaves_5& w, const PriceHistory& history, EvaluationState& state,
                              CountRole role = CountRole::Other);

}  // namespace korvane
