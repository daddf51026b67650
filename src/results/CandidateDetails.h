#pragma once
// The details of a count, as the window lists them beside the result tree.

#include <string>
#include <vector>

#include "data/PriceHistory.h"
#include "scoring/EvaluationState.h"
#include "scoring/Invalidation.h"
#include "scoring/WaveCandidate.h"

namespace korvane {

// The details of count `w`, found on `history`'s bars, one line each. First the lines the window
// has always shown: the pattern name, "", "Score: " (followed by "Уверенность: P %", P whole, and
// its CountReasons for a count ranked by its evidence), "", "Probability: ", "FiboPriceScore: ",
// "FiboTimeScore: ", "FiboProportionalScore: ", "Fibonacci: " (2 decimals each), "Правила:" and every rule
// line with a text ("V
// ..." held,
// "? ..." undecided). Then "" and, in Russian, what a trader reads off the chart:
//   "Метка: " and the count's label ("1<-2-3-4>");
//   "Начало: " and "Конец: " with the bar times ("yyyy.mm.dd hh:nn") of its first and last points;
//   for a running wave L with targets "Цели волны L:" and each target "  P — пройдена" or
//   "  P — не пройдена";
//   "Отмена: ниже A", "Отмена: выше B" or "Отмена: ниже A или выше B" when levels break it.
// Prices are rounded to the series' digits. `state` is used to settle the invalidation levels.
std::vector<std::string> CandidateDetailLines(const TWaves_5& w, const PriceHistory& history,
                                              EvaluationState& state);

// "ниже A", "выше B" or "ниже A или выше B", with the prices rounded to `digits`; "" for none.
std::string InvalidationText(const TInvalidation& levels, int digits);

}  // namespace korvane
