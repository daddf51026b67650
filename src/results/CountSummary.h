#pragma once
// What a trader reads first of a count: the wave that still runs, its first and last bars and
// the target nearest to the market.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/PriceHistory.h"
#include "search/CandidateTree.h"

namespace korvane {

// The wave of `count` that still runs at the end of its stretch (its Formula's "k>"), or 0 when
// every wave of it has ended.
int RunningWave(const TWaves_5& count);

// The bars of the count's first and last points, those its formula does not mark absent; an
// open point stands on the bar where the searched stretch begins or ends.
std::pair<std::int32_t, std::int32_t> CountBars(const TWaves_5& count);

// The price among the count's Targets nearest to `price` (the first of two equally near), or
// nothing when it has none. Throws ConversionError for a target that is not a number.
std::optional<double> NearestTarget(const TWaves_5& count, double price);

// What a count's item in the result tree tells on hover, one line each: "Оценка: ", for a
// count ranked by its evidence "Уверенность: " with the whole percent and its CountReasons, and "Вероятность
// паттерна: " (2 decimals), "Начало: " and "Конец: " with the bar times ("yyyy.mm.dd hh:nn") of its
// CountBars, and "Волна L идёт" with the running wave's label, else "Все волны завершены". `bars` are the
// series the count was found on; dates outside them are left out.
std::vector<std::string> CountSummaryLines(const TWaves_5& count, const std::vector<TBar>& bars);

}  // namespace korvane
