#pragma once
// What a result root tells beside its caption, so that several runs of one file are told apart:
// the range, how the run counted, and its point limit.

#include <string>

#include "results/CountColumns.h"
#include "run/AnalysisRun.h"

namespace korvane {

// The root's columns beside its caption, under the count columns' headers: the run kind
// ("открытый" for a run open at both ends, "от старта волны", or "старт сдвинут" for a wave
// start moved to a swing point) under "Метка", the bar times of the range's first and last bar
// under "Начало" and "Конец", and "до M точек" (the point limit) under "Отмена".
CountColumns ResultRootColumns(const AnalysisResult& result);

// The same in one line for the root's tooltip: "Бары A – B, открытый счёт" or "Бары A – B,
// от старта волны" (with ", начало сдвинуто с C" for a moved start), then ", до M точек в окне"
// and ", расширенный поиск" or ", простой поиск".
std::string ResultRootSummary(const AnalysisResult& result);

}  // namespace korvane
