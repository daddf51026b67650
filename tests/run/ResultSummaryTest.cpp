/*
 * Checks the column texts and the one-line summary made from an analysis result, using one
 * hand-built result that is changed step by step, so each group of checks relies on the fields set
 * before it.
 */
#include <gtest/gtest.h>

#include "data/DateTime.h"
#include "run/ResultSummary.h"

namespace korvane {
namespace {

TEST(ResultSummaryTest, TellsTheRangeTheRunKindAndThePointLimit) {
    auto history = std::make_shared<PriceHistory>();
    // One bar per hour from midnight makes a bar's index equal its hour: bar 2 reads as 02:00 and
    // bar 20 as 20:00.
    for (int i = 0; i < 24; ++i) history->Bars.push_back({EncodeDateTime(2024, 1, 1, i, 0, 0), 1, 1, 1, 1});
    AnalysisResult result;
    result.History = history;
    result.Range.FirstBar = 2;
    result.Range.LastBar = 20;
    result.MaxPoints = 16;
    result.Search = SearchMode::Extended;
    EXPECT_EQ(ResultRootColumns(result),
              (CountColumns{"открытый", "2024.01.01 02:00", "2024.01.01 20:00", "", "", "", "до 16 точек"}));
    EXPECT_EQ(
        ResultRootSummary(result),
        "Бары 2024.01.01 02:00 – 2024.01.01 20:00, открытый счёт, до 16 точек в окне, расширенный поиск");

    result.Range.WaveStart = true;
    // Equal first two values mean the start did not move, so neither text mentions a shift.
    result.WaveStart = {2, 2, -1};
    result.MaxPoints = 8;
    result.Search = SearchMode::Literal;
    EXPECT_EQ(ResultRootColumns(result)[0], "от старта волны");
    EXPECT_EQ(ResultRootSummary(result),
              "Бары 2024.01.01 02:00 – 2024.01.01 20:00, от старта волны, до 8 точек в окне, простой поиск");

    // The start moved from the asked bar 1 to the swing point at bar 2.
    result.WaveStart = {1, 2, -1};
    // The column replaces the wave-start wording, while the summary keeps it and adds bar 1's
    // time, 01:00.
    EXPECT_EQ(ResultRootColumns(result)[0], "старт сдвинут");
    EXPECT_EQ(
        ResultRootSummary(result),
        "Бары 2024.01.01 02:00 – 2024.01.01 20:00, от старта волны, начало сдвинуто с 2024.01.01 01:00, "
        "до 8 точек в окне, простой поиск");
}

}  // namespace
}  // namespace korvane
