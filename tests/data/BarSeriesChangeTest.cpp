#include <gtest/gtest.h>

#include "data/BarSeriesChange.h"

namespace korvane {
namespace {

TEST(BarSeriesChangeTest, TellsAppendedReplacedAndShrunkSeries) {
    const std::vector<TBar> bars{{1, 10, 11, 9, 10}, {2, 10, 12, 9, 11}};
    std::vector<TBar> appended = bars;
    appended.push_back({3, 11, 13, 10, 12});
    std::vector<TBar> changedEarlier = appended;
    changedEarlier[0].High = 11.5;
    const struct {
        const char* name;
        std::vector<TBar> after;
        SeriesChange change;
    } cases[] = {
        {"same", bars, SeriesChange::Unchanged},
        {"appended", appended, SeriesChange::Appended},
        {"an earlier bar differs", changedEarlier, SeriesChange::Replaced},
        {"same length, last bar differs", {bars[0], {2, 10, 12, 9, 11.5}}, SeriesChange::Replaced},
        {"fewer bars", {bars[0]}, SeriesChange::Shrank},
        {"empty", {}, SeriesChange::Shrank},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareSeries(bars, c.after), c.change) << c.name;
}

}  // namespace
}  // namespace korvane
